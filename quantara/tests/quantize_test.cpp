#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "quantize.hpp"

namespace quantara {
namespace {

RgbaPicture opaque_row(const std::vector<std::vector<std::uint8_t>>& colours, std::uint32_t width) {
    RgbaPicture picture{width, static_cast<std::uint32_t>(colours.size() / width), {}};
    for (const auto& c : colours) picture.pixels.insert(picture.pixels.end(), {c[0], c[1], c[2], 255});
    return picture;
}

TEST(Palette, NearestIndex) {
    // Every entry finds itself (entry 0 only when the search starts at 0).
    for (std::uint32_t i = 0; i < PALETTE.size(); ++i) {
        EXPECT_EQ(nearest_palette_index(PALETTE[i].r, PALETTE[i].g, PALETTE[i].b, 0), i);
    }
    EXPECT_EQ(nearest_palette_index(0, 0, 0, 1), 1);
    // (12, 18, 27) is 1197 from both entry 0 and entry 1: the lower index wins.
    EXPECT_EQ(nearest_palette_index(12, 18, 27, 0), 0);
    EXPECT_EQ(nearest_palette_index(12, 18, 27, 1), 1);
    EXPECT_EQ(nearest_palette_index(11, 11, 11, 0), 0);
    EXPECT_EQ(nearest_palette_index(11, 11, 11, 1), 1);
}

TEST(QuantizePicture, StartsAtOneUnderBlackKeying) {
    const RgbaPicture picture = opaque_row({{12, 18, 27}, {11, 11, 11}}, 2);
    const KeyMask clear(2, 0);
    EXPECT_EQ(quantize_picture(picture, KeyMode::Black, clear, false), (IndexBuffer{1, 1}));
    for (const KeyMode mode : {KeyMode::Alpha, KeyMode::White, KeyMode::None}) {
        EXPECT_EQ(quantize_picture(picture, mode, clear, false), (IndexBuffer{0, 0}));
    }
}

using Colour = std::array<float, 3>;

// The indices, and the working colour each pixel was searched with (none for a pixel never searched).
struct Scan {
    IndexBuffer indices;
    std::vector<std::optional<Colour>> searched;
};

Scan scan(const RgbaPicture& picture, const KeyMask& mask, bool dither) {
    Scan result;
    result.searched.resize(mask.size());
    result.indices = quantize_picture(picture, KeyMode::Alpha, mask, dither,
                                      [&](std::size_t n, float r, float g, float b) { result.searched[n] = Colour{r, g, b}; });
    return result;
}

TEST(QuantizePicture, DitheredGreySquare) {
    const RgbaPicture picture = opaque_row({{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}, 2);
    const Scan result = scan(picture, KeyMask(4, 0), true);
    EXPECT_EQ(result.indices, (IndexBuffer{5, 5, 5, 10}));
    // The last pixel's working colour when it was searched (bit-exact).
    EXPECT_EQ(result.searched[3], (Colour{166.5234375f, 128.0f, 89.4765625f}));
    EXPECT_EQ(quantize_picture(picture, KeyMode::Alpha, KeyMask(4, 0), true), result.indices);
}

TEST(QuantizePicture, ExcessAboveWhiteIsPassedOn) {
    const RgbaPicture picture = opaque_row({{255, 255, 159}, {255, 255, 255}, {255, 255, 145}}, 3);
    const Scan result = scan(picture, KeyMask(3, 0), true);
    EXPECT_EQ(result.indices, (IndexBuffer{15, 3, 3}));
    EXPECT_EQ((*result.searched[1])[2], 296.5625f);
    EXPECT_EQ((*result.searched[2])[2], 163.18359375f);
    EXPECT_EQ(quantize_picture(picture, KeyMode::Alpha, KeyMask(3, 0), false), (IndexBuffer{15, 3, 15}));
}

TEST(QuantizePicture, TransparentPixelsTakeNoShare) {
    const RgbaPicture picture = opaque_row({{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}, 3);
    const Scan result = scan(picture, KeyMask{0, 1, 0}, true);
    EXPECT_EQ(result.indices, (IndexBuffer{5, 0, 5}));
    EXPECT_FALSE(result.searched[1].has_value());  // never searched
    EXPECT_EQ(result.searched[2], (Colour{100.0f, 100.0f, 100.0f}));
}

TEST(QuantizePicture, SharesStayInsideThePicture) {
    // A 1-pixel-wide column: each pixel passes only "below" (5/16); nothing wraps to other rows.
    const RgbaPicture column = opaque_row({{128, 128, 128}, {128, 128, 128}}, 1);
    const Scan column_result = scan(column, KeyMask(2, 0), true);
    EXPECT_EQ((*column_result.searched[1])[0], 138.0f);  // 128 + 32 × 5/16
    EXPECT_EQ((*column_result.searched[1])[2], 118.0f);

    // The last pixel of a row passes nothing right (which would wrap to the next row) or below
    // right: with pixel 0 transparent, pixel 1's error (32, 0, −32) gives pixel 2 only 3/16.
    const RgbaPicture square = opaque_row({{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}, 2);
    const Scan square_result = scan(square, KeyMask{1, 0, 0, 0}, true);
    EXPECT_EQ((*square_result.searched[2])[0], 134.0f);
}

TEST(QuantizePicture, EmptyPicture) {
    EXPECT_TRUE(quantize_picture(RgbaPicture{0, 144, {}}, KeyMode::Alpha, KeyMask{}, true).empty());
    EXPECT_TRUE(quantize_picture(RgbaPicture{320, 0, {}}, KeyMode::Alpha, KeyMask{}, false).empty());
}

}  // namespace
}  // namespace quantara
