#include <gtest/gtest.h>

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

TEST(QuantizePicture, DitheredGreySquare) {
    const RgbaPicture picture = opaque_row({{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}, 2);
    WorkBuffer work = fill_work_buffer(picture);
    const IndexBuffer indices = quantize_work_buffer(work, 2, 2, KeyMask(4, 0), 0, true);
    EXPECT_EQ(indices, (IndexBuffer{5, 5, 5, 10}));
    // The last pixel's working colour when it was searched (bit-exact).
    EXPECT_EQ(work[9], 166.5234375f);
    EXPECT_EQ(work[10], 128.0f);
    EXPECT_EQ(work[11], 89.4765625f);
    EXPECT_EQ(quantize_picture(picture, KeyMode::Alpha, KeyMask(4, 0), true), indices);
}

TEST(QuantizePicture, ExcessAboveWhiteIsPassedOn) {
    const RgbaPicture picture = opaque_row({{255, 255, 159}, {255, 255, 255}, {255, 255, 145}}, 3);
    WorkBuffer work = fill_work_buffer(picture);
    EXPECT_EQ(quantize_work_buffer(work, 3, 1, KeyMask(3, 0), 0, true), (IndexBuffer{15, 3, 3}));
    EXPECT_EQ(work[5], 296.5625f);
    EXPECT_EQ(work[8], 163.18359375f);
    EXPECT_EQ(quantize_picture(picture, KeyMode::Alpha, KeyMask(3, 0), false), (IndexBuffer{15, 3, 15}));
}

TEST(QuantizePicture, TransparentPixelsTakeNoShare) {
    const RgbaPicture picture = opaque_row({{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}, 3);
    WorkBuffer work = fill_work_buffer(picture);
    EXPECT_EQ(quantize_work_buffer(work, 3, 1, KeyMask{0, 1, 0}, 0, true), (IndexBuffer{5, 0, 5}));
    for (std::size_t i = 3; i < 9; ++i) EXPECT_EQ(work[i], 100.0f) << i;
}

TEST(QuantizePicture, SharesStayInsideThePicture) {
    // A 1-pixel-wide column: each pixel passes only "below" (5/16); nothing wraps to other rows.
    const RgbaPicture column = opaque_row({{128, 128, 128}, {128, 128, 128}}, 1);
    WorkBuffer work = fill_work_buffer(column);
    quantize_work_buffer(work, 1, 2, KeyMask(2, 0), 0, true);
    EXPECT_EQ(work[3], 138.0f);  // 128 + 32 × 5/16
    EXPECT_EQ(work[5], 118.0f);

    // The last pixel of a row passes nothing right (which would wrap to the next row) or below
    // right: with pixel 0 transparent, pixel 1's error (32, 0, −32) gives pixel 2 only 3/16.
    const RgbaPicture square = opaque_row({{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}, 2);
    WorkBuffer square_work = fill_work_buffer(square);
    quantize_work_buffer(square_work, 2, 2, KeyMask{1, 0, 0, 0}, 0, true);
    EXPECT_EQ(square_work[6], 134.0f);
}

TEST(QuantizePicture, EmptyPicture) {
    EXPECT_TRUE(quantize_picture(RgbaPicture{0, 144, {}}, KeyMode::Alpha, KeyMask{}, true).empty());
    EXPECT_TRUE(quantize_picture(RgbaPicture{320, 0, {}}, KeyMode::Alpha, KeyMask{}, false).empty());
}

}  // namespace
}  // namespace quantara
