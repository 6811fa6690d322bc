#include <gtest/gtest.h>

#include <vector>

#include "keying.hpp"
#include "rgba8.hpp"
#include "whole_pictures.hpp"

namespace quantara {
namespace {

using testing::as_picture;
using testing::content_rectangle;
using testing::find_content_box;

// A W × H RGBA picture of one background colour with the given content pixels.
struct Painted {
    std::uint32_t w, h;
    std::vector<std::uint8_t> background;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> content;
    std::vector<std::uint8_t> colour;
};

RgbaPicture paint(const Painted& p) {
    RgbaPicture picture{p.w, p.h, {}};
    for (std::size_t i = 0; i < std::size_t{p.w} * p.h; ++i) {
        picture.pixels.insert(picture.pixels.end(), p.background.begin(), p.background.end());
    }
    for (const auto& [x, y] : p.content) {
        std::copy(p.colour.begin(), p.colour.end(), picture.pixels.data() + (std::size_t{y} * p.w + x) * 4);
    }
    return picture;
}

TEST(KeyTests, ThresholdBoundaries) {
    struct Case {
        std::uint8_t r, g, b, a;
        KeyMode mode;
        std::uint8_t t;
        bool content;
        bool transparent;
    };
    const std::vector<Case> cases = {
        {10, 10, 10, 255, KeyMode::Black, 10, false, true},
        {11, 10, 10, 255, KeyMode::Black, 10, true, false},
        {10, 10, 11, 255, KeyMode::Black, 10, true, false},
        {245, 245, 245, 255, KeyMode::White, 10, false, true},
        {244, 255, 255, 255, KeyMode::White, 10, true, false},
        {255, 255, 244, 255, KeyMode::White, 10, true, false},
        // Alpha is not looked at for content under Black and White, but is for the mask.
        {200, 200, 200, 0, KeyMode::Black, 10, true, true},
        {0, 0, 0, 127, KeyMode::White, 10, true, true},
        {0, 0, 0, 128, KeyMode::Alpha, 10, true, false},
        {255, 255, 255, 127, KeyMode::Alpha, 10, false, true},
        // t = 255: nothing is content and everything is transparent.
        {255, 255, 255, 255, KeyMode::Black, 255, false, true},
        {0, 0, 0, 255, KeyMode::White, 255, false, true},
        // t = 0 under Black: only pure black is background.
        {0, 0, 0, 255, KeyMode::Black, 0, false, true},
        {0, 1, 0, 255, KeyMode::Black, 0, true, false},
        {255, 255, 255, 255, KeyMode::White, 0, false, true},
        {255, 254, 255, 255, KeyMode::White, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.r} << "," << int{c.g} << "," << int{c.b} << "," << int{c.a} << " mode "
                                        << int(c.mode) << " t " << int{c.t});
        EXPECT_EQ(is_content_pixel(c.r, c.g, c.b, c.a, c.mode, c.t), c.content);
        EXPECT_EQ(is_key_transparent(c.r, c.g, c.b, c.a, c.mode, c.t), c.transparent);
    }
    EXPECT_FALSE(is_key_transparent(0, 0, 0, 0, KeyMode::None, 10));
}

TEST(ContentBox, FindsTheExtremePixels) {
    const RgbaPicture picture = paint({10, 8, {0, 0, 0, 0}, {{3, 6}, {7, 2}, {5, 4}}, {9, 9, 9, 255}});
    EXPECT_EQ(find_content_box(picture, KeyMode::Alpha, 10), (ContentBox{3, 7, 2, 6}));
    EXPECT_EQ(find_content_box(as_picture(picture), KeyMode::Alpha, 10), (ContentBox{3, 7, 2, 6}));
    // Under Black the colour (9, 9, 9) is within the threshold: no content.
    EXPECT_EQ(find_content_box(picture, KeyMode::Black, 10), std::nullopt);
    EXPECT_EQ(find_content_box(RgbaPicture{0, 5, {}}, KeyMode::Alpha, 10), std::nullopt);
}

TEST(TrimRectangle, Examples) {
    // One pixel at (50, 40) in 100 × 80: the 3 × 3 block from (49, 39).
    EXPECT_EQ(trim_rectangle({50, 50, 40, 40}, 100, 80), (Window{49, 39, 3, 3}));
    // At (0, 0): the 2 × 2 block from (0, 0).
    EXPECT_EQ(trim_rectangle({0, 0, 0, 0}, 100, 80), (Window{0, 0, 2, 2}));
    // Columns 100..899 of 1000: margin 15, columns 85..914.
    EXPECT_EQ(trim_rectangle({100, 899, 0, 0}, 1000, 1), (Window{85, 0, 830, 1}));
    // Spans of 100 and 101 columns: margins 1 and 2.
    EXPECT_EQ(trim_rectangle({10, 109, 0, 0}, 200, 1), (Window{9, 0, 102, 1}));
    EXPECT_EQ(trim_rectangle({10, 110, 0, 0}, 200, 1), (Window{8, 0, 105, 1}));
    // The whole picture: margins fall outside and are cut.
    EXPECT_EQ(trim_rectangle({0, 639, 0, 479}, 640, 480), (Window{0, 0, 640, 480}));
}

TEST(TrimToContent, KeepsTheContentAndItsMargin) {
    const Picture picture = as_picture(paint({100, 80, {0, 0, 0, 0}, {{50, 40}}, {200, 100, 50, 255}}));
    EXPECT_EQ(content_rectangle(picture, KeyMode::Alpha, 10), (Window{49, 39, 3, 3}));
}

TEST(TrimToContent, NoContentKeepsTheWholePicture) {
    const Picture clear = as_picture(paint({7, 5, {255, 255, 255, 0}, {}, {}}));
    EXPECT_EQ(content_rectangle(clear, KeyMode::Alpha, 10), (Window{0, 0, 7, 5}));
    const Picture dark = as_picture(paint({7, 5, {3, 3, 3, 255}, {}, {}}));
    EXPECT_EQ(content_rectangle(dark, KeyMode::Black, 10), (Window{0, 0, 7, 5}));
}

TEST(TrimToContent, JudgesTheDecodedLayoutAsEightBitRgba) {
    // Grey 16-bit: a bright pixel at (4, 1) on black.
    Picture grey = Picture::zeroed(9, 3, GREY16);
    grey.mutable_row<std::uint16_t>(1)[4] = 60000;
    EXPECT_EQ(content_rectangle(grey, KeyMode::Black, 10), (Window{3, 0, 3, 3}));
    // Without alpha, Alpha keying keeps everything.
    EXPECT_EQ(content_rectangle(Picture::zeroed(6, 4, RGB8), KeyMode::Alpha, 10), (Window{0, 0, 6, 4}));
}

TEST(TrimToContent, RowScanMatchesTheWholeRgbaCopy) {
    // A grey-alpha picture with a pattern of content: the row-by-row scan and the scan of the
    // full RGBA copy give the same box in every mode.
    Picture picture = Picture::allocate(23, 17, GREY_ALPHA8);
    for (std::uint32_t y = 0; y < 17; ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < 23; ++x) {
            row[x * 2] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
            row[x * 2 + 1] = static_cast<std::uint8_t>((x * 13 + y * 29) % 256);
        }
    }
    const RgbaPicture copy = to_rgba8(picture);
    for (const KeyMode mode : {KeyMode::Alpha, KeyMode::Black, KeyMode::White}) {
        for (const std::uint8_t t : {std::uint8_t{0}, std::uint8_t{10}, std::uint8_t{200}, std::uint8_t{255}}) {
            EXPECT_EQ(find_content_box(picture, mode, t), find_content_box(copy, mode, t)) << int(mode) << " " << int{t};
        }
    }
}

TEST(KeyMask, MarksTransparentPixels) {
    const RgbaPicture picture{4, 1, {10, 10, 10, 255, 11, 10, 10, 255, 200, 200, 200, 0, 0, 0, 0, 128}};
    EXPECT_EQ(compute_key_mask(picture, KeyMode::Black, 10), (KeyMask{1, 0, 1, 1}));
    EXPECT_EQ(compute_key_mask(picture, KeyMode::Alpha, 10), (KeyMask{0, 0, 1, 0}));
    EXPECT_EQ(compute_key_mask(picture, KeyMode::White, 10), (KeyMask{0, 0, 1, 0}));
    EXPECT_EQ(compute_key_mask(picture, KeyMode::None, 10), (KeyMask{0, 0, 0, 0}));
    EXPECT_EQ(compute_key_mask(RgbaPicture{0, 144, {}}, KeyMode::Alpha, 10), KeyMask{});
}

}  // namespace
}  // namespace quantara
