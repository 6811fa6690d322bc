// The centred crop to the target's aspect ratio, and scaling to the final 8-bit RGBA picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "aspect.hpp"
#include "picture.hpp"
#include "resample.hpp"
#include "rgba8.hpp"
#include "whole_pictures.hpp"

namespace {

using quantara::Picture;
using quantara::ResampleFilter;
using quantara::RgbaPicture;

// One row of the crop table, in pixels. The expected rectangle may be empty while its corner still
// has a definite value.
struct CropCase {
    std::string name;
    std::uint32_t width, height;        // the picture
    std::uint32_t target_w, target_h;
    std::uint32_t x, y, cut_w, cut_h;   // the expected rectangle
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class Crop : public ::testing::TestWithParam<CropCase> {};

// The picture cut to its centred rectangle at the target's ratio.
Picture cut_to_aspect(const Picture& picture, std::uint32_t target_w, std::uint32_t target_h) {
    return picture.cut(quantara::crop_to_aspect(picture.width(), picture.height(), target_w, target_h));
}

TEST_P(Crop, CutsTheCentredRectangleWithoutCopying) {
    const CropCase& c = GetParam();
    const Picture picture = Picture::allocate(c.width, c.height, quantara::RGB8);
    const Picture cut = cut_to_aspect(picture, c.target_w, c.target_h);
    EXPECT_EQ(cut.width(), c.cut_w);
    EXPECT_EQ(cut.height(), c.cut_h);
    EXPECT_EQ(cut.layout(), quantara::RGB8);
    // An empty cut has no first or last row to compare, and with no rows `cut.height() - 1` would
    // wrap around to the largest 32-bit number.
    if (!cut.empty()) {
        // A cut shares the picture's samples: its first row starts at (x, y) of the picture.
        EXPECT_EQ(cut.row<std::uint8_t>(0), picture.row<std::uint8_t>(c.y) + c.x * 3);
        // Comparing the last row too shows that the cut steps from row to row by the picture's
        // stride, not by its own width. The factor 3 is the samples of an RGB8 pixel.
        EXPECT_EQ(cut.row<std::uint8_t>(cut.height() - 1), picture.row<std::uint8_t>(c.y + c.cut_h - 1) + c.x * 3);
    }
}

// The shortened side is the other side scaled by the target's ratio and rounded to the nearest
// pixel; the corner is half of what is left over, rounded down. For 1000 × 200 the width is 200 ·
// 320 / 144 = 444.4, so 444, and x = (1000 - 444) / 2 = 278. For 320 × 147 three rows go, one at
// the top and two at the bottom. A ratio within a small tolerance of the target's counts as equal,
// and nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Aspect, Crop,
    ::testing::Values(
        CropCase{"already_target_ratio", 640, 288, 320, 144, 0, 0, 640, 288},
        CropCase{"four_by_three", 640, 480, 320, 144, 0, 96, 640, 288},
        CropCase{"full_hd", 1920, 1080, 320, 144, 0, 108, 1920, 864},
        CropCase{"square", 100, 100, 320, 144, 0, 27, 100, 45},
        CropCase{"wide_rounds_down", 1000, 200, 320, 144, 278, 0, 444, 200},
        CropCase{"odd_column_from_the_right", 101, 45, 320, 144, 0, 0, 100, 45},
        CropCase{"one_column_too_many", 321, 144, 320, 144, 0, 0, 320, 144},
        CropCase{"within_tolerance", 2509, 1129, 320, 144, 0, 0, 2509, 1129},  // ratio off by 0.0000984
        CropCase{"just_outside_tolerance", 2223, 1000, 320, 144, 0, 0, 2222, 1000},
        CropCase{"height_rounds_to_nothing", 1, 1000, 320, 144, 0, 500, 1, 0},
        CropCase{"tall_odd_row_from_the_bottom", 320, 147, 320, 144, 0, 1, 320, 144},
        CropCase{"half_rounds_away_from_zero", 5, 10, 2, 1, 0, 3, 5, 3},  // 5 / 2 = 2.5 gives 3 rows
        CropCase{"zero_target_width", 640, 480, 0, 144, 320, 0, 0, 480},
        CropCase{"zero_target_height", 640, 480, 320, 0, 0, 240, 640, 0},
        CropCase{"zero_target", 640, 480, 0, 0, 0, 240, 640, 0},
        CropCase{"empty_picture", 0, 0, 320, 144, 0, 0, 0, 0},
        CropCase{"no_rows", 640, 0, 320, 144, 320, 0, 0, 0},
        CropCase{"no_columns", 0, 480, 320, 144, 0, 240, 0, 0}),
    [](const auto& test) { return test.param.name; });

// A picture whose pixels differ, so that a wrong copy shows.
Picture pattern(std::uint32_t width, std::uint32_t height, quantara::Layout layout) {
    Picture picture = Picture::allocate(width, height, layout);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        // The cast keeps the low byte: sample i of row y is (7i + 13y) mod 256, so sample 40 of
        // row 0 is 280, stored as 24. Neighbouring samples and neighbouring rows therefore differ.
        // The samples are written as bytes, so `layout` has to be an 8-bit one.
        for (std::size_t i = 0; i < picture.row_samples(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
    }
    return picture;
}

// Dropping the 321st column leaves exactly the target size, so both filters have to hand the
// pixels through unchanged.
TEST(ScaleToTarget, OneColumnTooManyIsCutAndThenCopiedWithoutFiltering) {
    const Picture picture = pattern(321, 144, quantara::RGB8);
    const Picture cut = cut_to_aspect(picture, 320, 144);
    for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
        const RgbaPicture result = quantara::testing::scale_to_target(cut, 320, 144, filter);
        EXPECT_EQ(result.pixels, quantara::to_rgba8(picture.cut(0, 0, 320, 144)).pixels);
    }
}

TEST(ScaleToTarget, HalvingWithNearestTakesEverySecondPixel) {
    const Picture picture = pattern(640, 288, quantara::RGBA8);
    const RgbaPicture result = quantara::testing::scale_to_target(cut_to_aspect(picture, 320, 144), 320, 144, ResampleFilter::Nearest);
    ASSERT_EQ(result.pixels.size(), 320u * 144u * 4u);
    for (std::uint32_t y = 0; y < 144; ++y) {
        for (std::uint32_t x = 0; x < 320; ++x) {
            // The centre of target pixel x lies at (x + 0.5) · 2 = 2x + 1 in the picture, so the
            // odd columns and rows are taken: (0, 0) comes from (1, 1) and (319, 143) from (639,
            // 287).
            const std::uint8_t* source = picture.row<std::uint8_t>(2 * y + 1) + (2 * x + 1) * 4;
            const std::vector<std::uint8_t> expected(source, source + 4);
            const std::vector<std::uint8_t> got(result.pixels.begin() + (y * 320 + x) * 4, result.pixels.begin() + (y * 320 + x + 1) * 4);
            // The assertion ends the test at the first wrong pixel instead of reporting up to
            // 46080 of them.
            ASSERT_EQ(got, expected) << x << "," << y;
        }
    }
}

TEST(ScaleToTarget, GivesExactlyTheTargetSize) {
    struct Case {
        std::uint32_t width, height, target_w, target_h;
    };
    for (const Case& c : {Case{1000, 200, 320, 144}, Case{100, 100, 320, 144}, Case{7, 3, 320, 144}, Case{640, 480, 33, 17},
                          Case{1, 1, 5, 9}}) {
        for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
            const Picture cut = cut_to_aspect(pattern(c.width, c.height, quantara::RGB8), c.target_w, c.target_h);
            const RgbaPicture result = quantara::testing::scale_to_target(cut, c.target_w, c.target_h, filter);
            EXPECT_EQ(result.width, c.target_w);
            EXPECT_EQ(result.height, c.target_h);
            EXPECT_EQ(result.pixels.size(), std::size_t{c.target_w} * c.target_h * 4) << c.width << "x" << c.height;
        }
    }
}

TEST(ScaleToTarget, PictureWithoutRowsGivesBlackWithAlphaFromTheLayout) {
    // 1 × 1000 is cut to 1 × 0; the final picture is all zero samples, A = 255 without alpha.
    struct Case {
        quantara::Layout layout;
        std::uint8_t alpha;
    };
    for (const Case& c : {Case{quantara::RGB8, 255}, Case{quantara::RGBA8, 0}, Case{quantara::RGB16, 255}, Case{quantara::RGBA_F32, 0}}) {
        const Picture cut = cut_to_aspect(Picture::allocate(1, 1000, c.layout), 320, 144);
        ASSERT_TRUE(cut.empty());
        const RgbaPicture result = quantara::testing::scale_to_target(cut, 320, 144, ResampleFilter::Lanczos3);
        ASSERT_EQ(result.width, 320u);
        ASSERT_EQ(result.height, 144u);
        ASSERT_EQ(result.pixels.size(), 320u * 144u * 4u);
        // Samples 3, 7, 11 and so on are the A of each pixel; the colour samples have to be 0.
        for (std::size_t i = 0; i < result.pixels.size(); ++i) ASSERT_EQ(result.pixels[i], i % 4 == 3 ? c.alpha : 0) << i;
    }
}

TEST(ScaleToTarget, ZeroTargetsGiveEmptyFinalPictures) {
    struct Case {
        std::uint32_t target_w, target_h;
    };
    // A zero target side already makes the cut empty, as the crop table shows. The result still
    // reports the size asked for: 320 × 0 keeps its width of 320 and has no pixels.
    for (const Case& c : {Case{0, 144}, Case{320, 0}, Case{0, 0}}) {
        const Picture picture = pattern(640, 480, quantara::RGB8);
        const RgbaPicture result = quantara::testing::scale_to_target(cut_to_aspect(picture, c.target_w, c.target_h), c.target_w,
                                                             c.target_h, ResampleFilter::Lanczos3);
        EXPECT_EQ(result.width, c.target_w);
        EXPECT_EQ(result.height, c.target_h);
        EXPECT_TRUE(result.pixels.empty());
    }
}

}  // namespace
