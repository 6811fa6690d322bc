// Resampling (Lanczos and nearest neighbour) and the reduction to 8-bit RGBA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "picture.hpp"
#include "resample.hpp"
#include "rgba8.hpp"
#include "whole_pictures.hpp"

namespace {

using quantara::Layout;
using quantara::Picture;
using quantara::ResampleFilter;
using quantara::RgbaPicture;
using quantara::SampleType;
using quantara::Window;

// Value of channel c of pixel (x, y), from 0 to 1 of the layout's range.
using Fill = std::function<double(std::uint32_t x, std::uint32_t y, std::uint32_t c)>;

// Full scale of one sample. Fills and comparisons work in 0..1 and go through this, so one test
// body serves integer and float layouts alike.
double sample_max(Layout layout) {
    return layout.type == SampleType::U8 ? 255.0 : layout.type == SampleType::U16 ? 65535.0 : 1.0;
}

// Integer samples are rounded, not truncated, so that a product a hair below a whole number still
// gives that number: 0.2 × 255 is stored as 51. For integer layouts the fill must stay within
// 0..1, since the casts do not clamp; float layouts take any value, and keep it unrounded. A zero
// width or height never calls the fill.
Picture make_picture(std::uint32_t width, std::uint32_t height, Layout layout, const Fill& fill) {
    Picture picture = Picture::allocate(width, height, layout);
    const double max = sample_max(layout);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                const std::size_t i = static_cast<std::size_t>(x) * layout.channels + c;
                const double v = fill(x, y, c) * max;
                switch (layout.type) {
                    case SampleType::U8: picture.mutable_row<std::uint8_t>(y)[i] = static_cast<std::uint8_t>(std::lround(v)); break;
                    case SampleType::U16: picture.mutable_row<std::uint16_t>(y)[i] = static_cast<std::uint16_t>(std::lround(v)); break;
                    case SampleType::F32: picture.mutable_row<float>(y)[i] = static_cast<float>(v); break;
                }
            }
        }
    }
    return picture;
}

// Channel c of pixel (x, y) as a double in the layout's own units.
double sample(const Picture& picture, std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    // Counts samples, not bytes, because the row pointer below is typed by the layout.
    const std::size_t i = static_cast<std::size_t>(x) * picture.layout().channels + c;
    switch (picture.layout().type) {
        case SampleType::U8: return picture.row<std::uint8_t>(y)[i];
        case SampleType::U16: return picture.row<std::uint16_t>(y)[i];
        case SampleType::F32: return picture.row<float>(y)[i];
    }
    // Reached only if the type matches none of the three cases above.
    return 0.0;
}

// All samples, row by row, as bytes (rows of a cut are not adjacent in memory).
std::vector<std::uint8_t> sample_bytes(const Picture& picture) {
    std::vector<std::uint8_t> bytes;
    // The rows are read through a byte pointer whatever the sample type, so the length has to be
    // in bytes: the sample count times the size of one sample. Comparing these bytes makes float
    // results match bit for bit, with no tolerance.
    const std::size_t row_bytes = picture.row_samples() * picture.layout().sample_bytes();
    // The second condition leaves out the rows of a picture with no width, which have nothing to
    // copy.
    for (std::uint32_t y = 0; y < picture.height() && row_bytes != 0; ++y) {
        const auto* row = picture.row<std::uint8_t>(y);
        bytes.insert(bytes.end(), row, row + row_bytes);
    }
    return bytes;
}

// A fixed pseudo-random value in 0..1 for each (x, y, c).
double noise(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    // The unsigned products wrap, which is well defined, so the value is the same on every run and
    // platform. c + 1 keeps channel 0 from dropping out of the mix.
    std::uint32_t h = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 1001 possible remainders over 1000 give steps of 0.001 with both 0 and 1 included, so full
    // black and full scale can occur.
    return static_cast<double>(h % 1001) / 1000.0;
}

// Swaps columns and rows by reading (y, x) for each (x, y). The division by full scale undoes the
// multiplication in make_picture, and its rounding brings integer samples back to exactly the
// value they had.
Picture transposed(const Picture& picture) {
    return make_picture(picture.height(), picture.width(), picture.layout(), [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
        return sample(picture, y, x, c) / sample_max(picture.layout());
    });
}

// The tests that loop over this also index arrays of four levels by channel, so a layout with more
// than four channels would need those widened.
const Layout ALL_LAYOUTS[] = {quantara::GREY8,  quantara::GREY_ALPHA8,  quantara::RGB8,  quantara::RGBA8,   quantara::GREY16,
                              quantara::GREY_ALPHA16, quantara::RGB16, quantara::RGBA16, quantara::RGB_F32, quantara::RGBA_F32};

std::string layout_name(Layout layout) {
    const char* type = layout.type == SampleType::U8 ? "8" : layout.type == SampleType::U16 ? "16" : "f32";
    return std::to_string(layout.channels) + "x" + type;
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

// Shrinking, enlarging, and one of each, with odd sizes.
const std::pair<Size, Size> RESIZES[] = {
    {{40, 30}, {9, 7}}, {{7, 5}, {23, 17}}, {{40, 5}, {9, 17}}, {{5, 40}, {17, 9}}, {{1, 1}, {3, 5}}, {{301, 3}, {7, 1}},
    {{3, 301}, {1, 7}}, {{640, 288}, {320, 144}}, {{100, 45}, {320, 144}}, {{33, 7}, {33, 19}}, {{33, 7}, {12, 7}},
};

// ---------------------------------------------------------------------------------------------
// Lanczos

TEST(Lanczos, ConstantPictureStaysConstantInEveryLayoutAndSize) {
    // Extreme values included: a weight sum a hair off 1 must not push 255 to 256 or 0 below 0.
    const double levels[] = {0.0, 1.0, 0.2, 0.6};
    for (const Layout layout : ALL_LAYOUTS) {
        for (const auto& [from, to] : RESIZES) {
            SCOPED_TRACE(layout_name(layout) + " " + std::to_string(from.width) + "x" + std::to_string(from.height) + " -> " +
                         std::to_string(to.width) + "x" + std::to_string(to.height));
            // Each channel gets its own level, so a filter that mixed neighbouring channels would
            // fail as surely as one whose weights are off. Channel 0 is at zero and channel 1 at
            // full scale, the two ends where an integer could wrap.
            const Picture picture = make_picture(from.width, from.height, layout, [&](auto, auto, std::uint32_t c) { return levels[c]; });
            const Picture result = quantara::testing::resample(picture, to.width, to.height, ResampleFilter::Lanczos3);
            // These stop the test at once, because the loops below read samples by the target size
            // and would run outside a smaller result.
            ASSERT_EQ(result.width(), to.width);
            ASSERT_EQ(result.height(), to.height);
            ASSERT_EQ(result.layout(), layout);
            const double max = sample_max(layout);
            const bool floats = layout.type == SampleType::F32;
            for (std::uint32_t y = 0; y < to.height; ++y) {
                for (std::uint32_t x = 0; x < to.width; ++x) {
                    for (std::uint32_t c = 0; c < layout.channels; ++c) {
                        // Integer layouts hold the rounded level, such as 0.6 × 255 = 153, while
                        // floats hold the level itself.
                        const double expected = floats ? levels[c] : std::round(levels[c] * max);
                        // A tolerance of zero demands equality for integers; floats may carry the
                        // small error of the weight sum.
                        ASSERT_NEAR(sample(result, x, y, c), expected, floats ? 1e-6 : 0.0) << x << "," << y << "," << c;
                    }
                }
            }
        }
    }
}

TEST(Lanczos, LinearRampKeepsPixelCentresInPlace) {
    // Away from the edges the filter reproduces a ramp closely, so the value at output pixel i
    // tells where its centre landed in the source: (i + 0.5) × scale − 0.5.
    struct Case {
        std::uint32_t from;
        std::uint32_t to;
    };
    for (const Case& axis : {Case{120, 30}, Case{120, 47}, Case{30, 83}, Case{9, 20}}) {
        SCOPED_TRACE(std::to_string(axis.from) + " -> " + std::to_string(axis.to));
        const double scale = static_cast<double>(axis.from) / axis.to;
        // The filter reaches 3 source pixels to each side, widened by the scale when shrinking;
        // dividing by the scale turns that into output pixels, and one more is added. For 120 to
        // 30 the scale is 4, so 3 × 4 / 4 + 1 = 4 pixels are left out at each end. For 9 to 20 it
        // is 0.45, so 6.67 rounds up to 7 and the margin is 8, leaving outputs 8 to 11.
        const std::uint32_t margin = static_cast<std::uint32_t>(std::ceil(3.0 * std::max(scale, 1.0) / scale)) + 1;
        // Floats keep the ramp free of rounding to sample steps. One source pixel is worth 0.001,
        // so the tolerance below of 0.02 / 1000 means a fiftieth of a source pixel.
        const Picture across = make_picture(axis.from, 3, quantara::RGB_F32, [&](std::uint32_t x, auto, auto) { return x / 1000.0; });
        // The same ramp running downwards puts the vertical pass to the same test as the
        // horizontal one.
        const Picture down = transposed(across);
        const Picture wide = quantara::testing::resample(across, axis.to, 3, ResampleFilter::Lanczos3);
        const Picture tall = quantara::testing::resample(down, 3, axis.to, ResampleFilter::Lanczos3);
        // Written as a sum because axis.to - margin would wrap around in unsigned arithmetic if
        // the margin were the larger.
        for (std::uint32_t i = margin; i + margin < axis.to; ++i) {
            // For 120 to 30, output pixel 10 has its centre at 10.5 × 4 − 0.5 = 41.5, so 0.0415 is
            // expected there.
            const double expected = ((i + 0.5) * scale - 0.5) / 1000.0;
            EXPECT_NEAR(sample(wide, i, 1, 0), expected, 0.02 / 1000.0) << i;
            EXPECT_NEAR(sample(tall, 1, i, 2), expected, 0.02 / 1000.0) << i;
        }
    }
}

TEST(Lanczos, FineStripesAverageOutWhenShrinking) {
    // One-pixel black and white stripes carry nothing a smaller picture can show: the filter,
    // widened by the scale, must blend them to even grey instead of turning them into coarse bands.
    // (The outermost pixels, whose windows are cut by the edge, come out a little off.)
    const Picture stripes = make_picture(120, 4, quantara::GREY8, [](std::uint32_t x, auto, auto) { return x % 2 == 0 ? 0.0 : 1.0; });
    // Each width shrinks by more than two (120 / 59 is about 2.03), the point beyond which
    // one-pixel stripes can no longer be shown. The widths are not simple fractions of the stripe
    // period alone: 40 gives a scale of exactly 3, the others uneven ones.
    for (const std::uint32_t width : {17u, 40u, 59u}) {
        const Picture result = quantara::testing::resample(stripes, width, 4, ResampleFilter::Lanczos3);
        for (std::uint32_t x = 1; x + 1 < width; ++x) EXPECT_NEAR(sample(result, x, 2, 0), 127.5, 8.0) << width << ": " << x;
    }
}

TEST(Lanczos, TransposingCommutesWithResampling) {
    // Rows and columns take different paths through the resampler; the results must agree.
    for (const Layout layout : {quantara::RGB8, quantara::GREY_ALPHA16, quantara::RGBA_F32}) {
        for (const auto& [from, to] : RESIZES) {
            SCOPED_TRACE(layout_name(layout) + " " + std::to_string(from.width) + "x" + std::to_string(from.height));
            const Picture picture = make_picture(from.width, from.height, layout, noise);
            const Picture direct = transposed(quantara::testing::resample(picture, to.width, to.height, ResampleFilter::Lanczos3));
            const Picture flipped = quantara::testing::resample(transposed(picture), to.height, to.width, ResampleFilter::Lanczos3);
            // Integer results may differ by one step, as the two routes can round differently;
            // floats only by arithmetic error.
            const double tolerance = layout.type == SampleType::F32 ? 1e-5 : 1.0;
            for (std::uint32_t y = 0; y < direct.height(); ++y) {
                for (std::uint32_t x = 0; x < direct.width(); ++x) {
                    for (std::uint32_t c = 0; c < layout.channels; ++c) {
                        ASSERT_NEAR(sample(direct, x, y, c), sample(flipped, x, y, c), tolerance) << x << "," << y << "," << c;
                    }
                }
            }
        }
    }
}

TEST(Lanczos, OvershootAtAHardEdgeIsClampedForIntegersAndKeptForFloats) {
    // Black on the left, full white on the right: the filter rings past both levels next to the edge.
    const auto edge = [](std::uint32_t x, auto, auto) { return x < 8 ? 0.0 : 1.0; };
    for (const Layout layout : {quantara::GREY8, quantara::RGB16, quantara::RGB_F32}) {
        // One width shrinks the 16 pixels and the other enlarges them, so the ringing is tested
        // with both the widened and the plain filter.
        for (const std::uint32_t width : {6u, 48u}) {
            SCOPED_TRACE(layout_name(layout) + " to width " + std::to_string(width));
            const Picture result = quantara::testing::resample(make_picture(16, 2, layout, edge), width, 2, ResampleFilter::Lanczos3);
            const double max = sample_max(layout);
            // Both start at the opposite end of the range, so the first sample already replaces
            // them where it should.
            double low = max;
            double high = 0.0;
            for (std::uint32_t x = 0; x < width; ++x) {
                const double v = sample(result, x, 0, 0);
                // Pixel centres left of the edge stay in the lower half, right of it in the upper half:
                // a wrapped 8- or 16-bit value would land in the other half.
                const bool left = (x + 0.5) * 16.0 / width < 8.0;
                // At width 6, pixel 2 has its centre at 2.5 × 16 / 6 = 6.67 and counts as left,
                // pixel 3 at 9.33 as right. No centre falls on 8 itself at either width, so every
                // pixel belongs clearly to one side.
                EXPECT_TRUE(left ? v < max / 2 : v > max / 2) << x << ": " << v;
                low = std::min(low, v);
                high = std::max(high, v);
            }
            if (layout.type == SampleType::F32) {
                // Floats must go past both levels, which also proves that the filter really rings
                // here; without that the integer checks would say nothing about clamping.
                EXPECT_LT(low, 0.0);
                EXPECT_GT(high, 1.0);
            } else {
                // Exactly the ends of the range: the overshoot is cut off there, neither wrapped
                // nor held short of it.
                EXPECT_EQ(low, 0.0);
                EXPECT_EQ(high, max);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Both filters

TEST(Resample, EqualSizeGivesThePictureUnchanged) {
    for (const Layout layout : ALL_LAYOUTS) {
        for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
            const Picture picture = make_picture(13, 6, layout, noise);
            const Picture result = quantara::testing::resample(picture, 13, 6, filter);
            EXPECT_EQ(result.layout(), layout);
            // Noise has no smooth stretches, so even a slight blur or a shift by one pixel would
            // change the bytes.
            EXPECT_EQ(sample_bytes(result), sample_bytes(picture)) << layout_name(layout);
        }
    }
}

TEST(Resample, CutGivesTheSameResultAsItsCopy) {
    for (const Layout layout : {quantara::RGB8, quantara::RGBA16, quantara::RGB_F32}) {
        const Picture picture = make_picture(50, 40, layout, noise);
        // The cut lies inside the noise on all four sides. A filter that read past its borders
        // would find real but foreign pixels, not an error, and only the comparison with the copy
        // can tell.
        const Picture cut = picture.cut(3, 5, 33, 21);
        const Picture copy = quantara::testing::copy_of(cut);
        for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
            // In order: both sides shrink, both grow, the width stays at 33, the height stays at
            // 21. An unchanged side is worth its own case, since it needs no filtering along that
            // axis.
            for (const Size to : {Size{10, 7}, Size{70, 45}, Size{33, 9}, Size{12, 21}}) {
                EXPECT_EQ(sample_bytes(quantara::testing::resample(cut, to.width, to.height, filter)),
                          sample_bytes(quantara::testing::resample(copy, to.width, to.height, filter)))
                    << layout_name(layout) << " to " << to.width << "x" << to.height;
            }
        }
    }
}

// A part of the result, computed alone, is the same part of the whole result: shrinking and
// enlarging, along either axis or both, at the edges and inside, whichever pass comes first.
TEST(Resample, PartGivesTheSamePartOfTheWholeResult) {
    for (const Layout layout : {quantara::GREY8, quantara::RGB8, quantara::RGBA16, quantara::RGB_F32}) {
        const Picture picture = make_picture(60, 45, layout, noise);
        for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
            // From 60 × 45 these shrink both sides, keep one or the other, enlarge both, and
            // finally shrink across while enlarging down.
            for (const Size to : {Size{20, 9}, Size{60, 13}, Size{11, 45}, Size{90, 70}, Size{7, 100}}) {
                quantara::testing::PictureRows rows(picture);
                const Picture whole = quantara::resample(rows, to.width, to.height, filter);
                // The whole area, the left half, an inner block, the last pixel alone and a single
                // full row. For the target 20 × 9 the inner block is 10 × 4 at (6, 2).
                for (const Window part : {Window{0, 0, to.width, to.height}, Window{0, 0, to.width / 2, to.height},
                                          Window{to.width / 3, to.height / 4, to.width / 2, to.height / 2},
                                          Window{to.width - 1, to.height - 1, 1, 1}, Window{0, to.height / 2, to.width, 1}}) {
                    // Each call gets a row source of its own, so no result can depend on what an
                    // earlier call has read.
                    quantara::testing::PictureRows part_rows(picture);
                    // The full target size is still passed along with the part, because the scale
                    // and the pixel centres follow from it; the part only picks which outputs are
                    // computed.
                    EXPECT_EQ(sample_bytes(quantara::resample(part_rows, to.width, to.height, filter, part)),
                              sample_bytes(quantara::testing::copy_of(whole.cut(part))))
                        << layout_name(layout) << " to " << to.width << "x" << to.height << " part " << part.x << ","
                        << part.y << " " << part.width << "x" << part.height;
                }
            }
        }
    }
}

TEST(Resample, EmptyPictureGivesZeroSamplesOfTheTargetSize) {
    struct Case {
        Layout layout;
        std::uint8_t alpha;  // after the RGBA reduction
    };
    // The same zero samples reduce to opaque black where the layout has no alpha, since the
    // missing channel is filled with 255, and to fully transparent where it has one.
    for (const Case& c : {Case{quantara::RGB8, 255}, Case{quantara::RGBA8, 0}, Case{quantara::GREY16, 255},
                          Case{quantara::GREY_ALPHA8, 0}, Case{quantara::RGBA_F32, 0}}) {
        for (const Size from : {Size{0, 5}, Size{5, 0}, Size{0, 0}}) {
            for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
                SCOPED_TRACE(layout_name(c.layout) + " from " + std::to_string(from.width) + "x" + std::to_string(from.height));
                const Picture result = quantara::testing::resample(Picture::allocate(from.width, from.height, c.layout), 4, 3, filter);
                // The size is settled first, so that the per-byte loop runs over a buffer of known
                // length.
                ASSERT_EQ(result.width(), 4u);
                ASSERT_EQ(result.height(), 3u);
                EXPECT_EQ(result.layout(), c.layout);
                const RgbaPicture rgba = quantara::to_rgba8(result);
                ASSERT_EQ(rgba.pixels.size(), 4u * 3u * 4u);
                for (std::size_t i = 0; i < rgba.pixels.size(); ++i) {
                    // Every fourth byte is the alpha; the other three are colour and stay zero.
                    EXPECT_EQ(rgba.pixels[i], i % 4 == 3 ? c.alpha : 0) << i;
                }
            }
        }
    }
}

TEST(Resample, ZeroTargetGivesAnEmptyPicture) {
    const Picture picture = make_picture(6, 4, quantara::RGB16, noise);
    // Covers a zero on one side with the other side unchanged, both zero, and one zero with the
    // other side enlarged. The non-zero side must still be reported as asked for, although there
    // are no samples.
    for (const Size to : {Size{0, 4}, Size{6, 0}, Size{0, 0}, Size{0, 9}, Size{9, 0}}) {
        for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
            const Picture result = quantara::testing::resample(picture, to.width, to.height, filter);
            EXPECT_EQ(result.width(), to.width);
            EXPECT_EQ(result.height(), to.height);
            EXPECT_EQ(result.layout(), quantara::RGB16);
            EXPECT_TRUE(quantara::to_rgba8(result).pixels.empty());
        }
    }
}

TEST(Resample, ImpossibleSizeThrowsBadAlloc) {
    const Picture picture = make_picture(2, 2, quantara::RGB8, noise);
    for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
        // Almost 2^64 pixels of three channels do not fit a 64-bit count, so the size must not be
        // allowed to wrap into a smaller one. The request has to end as an allocation failure for
        // both filters.
        EXPECT_THROW(quantara::testing::resample(picture, 4294967295u, 4294967295u, filter), std::bad_alloc);
    }
}

// ---------------------------------------------------------------------------------------------
// Nearest neighbour

TEST(Nearest, PicksTheSourcePixelUnderEachOutputCentre) {
    struct Case {
        std::uint32_t from;
        std::uint32_t to;
        std::vector<std::uint32_t> picked;  // floor((i + 0.5) × from / to)
    };
    // For 7 to 3 the centres fall at 1.17, 3.5 and 5.83, which picks 1, 3 and 5. A centre exactly
    // on a border takes the pixel after it: in 4 to 2 the first lands on 1.0 and picks 1, not 0.
    const Case cases[] = {
        {4, 2, {1, 3}}, {2, 5, {0, 0, 1, 1, 1}}, {3, 2, {0, 2}}, {7, 3, {1, 3, 5}}, {1, 3, {0, 0, 0}}, {5, 1, {2}},
    };
    for (const Case& c : cases) {
        // Each pixel holds its own column and row.
        const Picture picture = make_picture(c.from, c.from, quantara::GREY_ALPHA16, [](std::uint32_t x, std::uint32_t y, std::uint32_t ch) {
            // Dividing by the 16-bit full scale cancels the multiplication in make_picture, so the
            // stored sample is the coordinate itself and can be compared with the picked index
            // directly.
            return (ch == 0 ? x : y) / 65535.0;
        });
        const Picture result = quantara::testing::resample(picture, c.to, c.to, ResampleFilter::Nearest);
        for (std::uint32_t y = 0; y < c.to; ++y) {
            for (std::uint32_t x = 0; x < c.to; ++x) {
                EXPECT_EQ(sample(result, x, y, 0), c.picked[x]) << c.from << " -> " << c.to << " at " << x << "," << y;
                // The picture and the target are both square, so one list of picks serves rows as
                // well as columns.
                EXPECT_EQ(sample(result, x, y, 1), c.picked[y]) << c.from << " -> " << c.to << " at " << x << "," << y;
            }
        }
    }
}

TEST(Nearest, IntroducesNoNewColours) {
    const double palette[4][3] = {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {1.0, 0.2, 0.0}, {0.0, 0.4, 1.0}};
    const Picture picture = make_picture(37, 23, quantara::RGB8, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
        // The noise can reach 1.0, and 3.999 keeps the index at 3 or below where a factor of 4
        // would run off the palette. Its channel is fixed at 0, so all three channels of a pixel
        // come from the same entry.
        return palette[static_cast<int>(noise(x, y, 0) * 3.999)][c];
    });
    const auto colours = [](const Picture& p) {
        std::set<std::vector<double>> found;
        for (std::uint32_t y = 0; y < p.height(); ++y) {
            // Whole triples are collected, so a colour made by combining the channels of two
            // source pixels would count as new.
            for (std::uint32_t x = 0; x < p.width(); ++x) found.insert({sample(p, x, y, 0), sample(p, x, y, 1), sample(p, x, y, 2)});
        }
        return found;
    };
    const auto source_colours = colours(picture);
    for (const auto& [from, to] : RESIZES) {
        const auto result_colours = colours(quantara::testing::resample(picture, to.width, to.height, ResampleFilter::Nearest));
        // std::includes needs sorted ranges, which a std::set gives. Only a subset is asked for,
        // because a small target can miss some of the colours.
        EXPECT_TRUE(std::includes(source_colours.begin(), source_colours.end(), result_colours.begin(), result_colours.end()))
            << to.width << "x" << to.height;
    }
}

// ---------------------------------------------------------------------------------------------
// 8-bit RGBA

TEST(ToRgba8, SixteenBitSamplesGiveTheNearestOfValueOver257) {
    struct Case {
        std::uint16_t value;
        std::uint8_t expected;
    };
    // 257 is 65535 / 255. The pairs sit on either side of a rounding border: 128 / 257 is 0.498
    // and gives 0, 129 / 257 is 0.502 and gives 1. Keeping only the high byte would fail, as it
    // turns 65406 into 255 where 254 is nearest.
    const Case cases[] = {{0, 0}, {128, 0}, {129, 1}, {385, 1}, {386, 2}, {32896, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
    for (const Case& c : cases) {
        Picture picture = Picture::allocate(1, 1, quantara::GREY_ALPHA16);
        picture.mutable_row<std::uint16_t>(0)[0] = c.value;
        picture.mutable_row<std::uint16_t>(0)[1] = c.value;
        const RgbaPicture rgba = quantara::to_rgba8(picture);
        // The grey value is repeated in red, green and blue and the alpha holds the same number,
        // so all four bytes agree.
        EXPECT_EQ(rgba.pixels, (std::vector<std::uint8_t>{c.expected, c.expected, c.expected, c.expected})) << c.value;
    }
}

TEST(ToRgba8, FloatSamplesAreClampedScaledAndRounded) {
    struct Case {
        float value;
        std::uint8_t expected;
    };
    // Halves round up: 0.5 × 255 = 127.5 gives 128, and 1 / 510 lands on 0.5 and gives 1. NaN
    // needs a result of its own, since it fails ordinary range comparisons and converting it to an
    // integer is undefined.
    const Case cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 128}, {0.25f, 64}, {1.0f, 255}, {2.0f, 255},
                          {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255},
                          {-std::numeric_limits<float>::infinity(), 0}, {1.0f / 510.0f, 1}, {0.99f / 510.0f, 0}};
    for (const Case& c : cases) {
        Picture picture = Picture::allocate(1, 1, quantara::RGBA_F32);
        // Alpha gets the same value as the colours, so the case of 0.5 also shows that colour is
        // not multiplied by alpha: that would give 64, not 128.
        std::fill_n(picture.mutable_row<float>(0), 4, c.value);
        EXPECT_EQ(quantara::to_rgba8(picture).pixels, (std::vector<std::uint8_t>(4, c.expected))) << c.value;
    }
}

TEST(ToRgba8, ChannelsSpreadToRgbaWithOpaqueAlphaWhenMissing) {
    // Widths around multiples of four: 8-bit RGB rows go four pixels at a time.
    for (const Layout layout : ALL_LAYOUTS) {
        for (const std::uint32_t width : {1u, 3u, 4u, 5u, 8u, 11u}) {
            const Picture picture = make_picture(width, 3, layout, noise);
            const RgbaPicture rgba = quantara::to_rgba8(picture);
            ASSERT_EQ(rgba.width, width);
            ASSERT_EQ(rgba.height, 3u);
            ASSERT_EQ(rgba.pixels.size(), width * 3u * 4u);
            const double max = sample_max(layout);
            for (std::uint32_t y = 0; y < 3; ++y) {
                std::vector<std::uint8_t> row(width * 4u);
                quantara::testing::row_to_rgba8(picture, y, row.data());
                // Converting one row alone must give the same bytes as that row of the whole
                // picture.
                EXPECT_TRUE(std::equal(row.begin(), row.end(), rgba.pixels.begin() + y * width * 4));
                for (std::uint32_t x = 0; x < width; ++x) {
                    // The expected byte is worked out independently in double precision, by
                    // scaling to 0..1 and rounding once.
                    const auto eight = [&](std::uint32_t c) { return static_cast<int>(std::lround(sample(picture, x, y, c) / max * 255.0)); };
                    const bool grey = layout.channels <= 2;
                    // Grey layouts repeat channel 0 in all three colours. Alpha is the last
                    // channel wherever it exists, so it is channel 1 beside grey and channel 3
                    // beside RGB.
                    const int expected[4] = {eight(0), eight(grey ? 0 : 1), eight(grey ? 0 : 2),
                                             layout.has_alpha() ? eight(layout.channels - 1u) : 255};
                    for (std::uint32_t c = 0; c < 4; ++c) {
                        EXPECT_EQ(rgba.pixels[(y * width + x) * 4 + c], expected[c]) << layout_name(layout) << " " << x << "," << y << "," << c;
                    }
                }
            }
        }
    }
}

}  // namespace
