// The linear-light and ordered dither modes on small pictures with known answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "linear_light.hpp"
#include "quantize.hpp"

namespace quantara {
namespace {

// The fill value 255 makes every pixel opaque; the loop then sets only the three colour bytes.
RgbaPicture flat_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    RgbaPicture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        picture.pixels[i * 4] = r;
        picture.pixels[i * 4 + 1] = g;
        picture.pixels[i * 4 + 2] = b;
    }
    return picture;
}

// A left-to-right gradient through several hues, every pixel different from its neighbours.
RgbaPicture gradient_picture(std::uint32_t width, std::uint32_t height) {
    RgbaPicture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = picture.pixels.data() + (std::size_t{y} * width + x) * 4;
            // Integer division keeps red and green below 255: at width 32 the last column has red
            // 247 and blue 62.
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>(255 - x * 200 / width);
        }
    }
    return picture;
}

// The size is spelled out, so adding or removing a dither mode stops this from compiling until the
// tests have been looked at.
constexpr std::array<DitherMode, 4> ALL_MODES = DITHER_MODES;

// A colour that equals a palette entry leaves no error to spread, so the whole picture must come
// out as that one index, whatever the mode.
TEST(DitherModes, PaletteColoursStayThemselves) {
    for (const DitherMode mode : ALL_MODES) {
        for (std::uint8_t k = 0; k < PALETTE.size(); ++k) {
            SCOPED_TRACE(std::string(dither_mode_word(mode)) + " entry " + std::to_string(k));
            const RgbaPicture picture = flat_picture(24, 16, PALETTE[k].r, PALETTE[k].g, PALETTE[k].b);
            // The mask has one entry a pixel; zero marks a pixel that is not keyed out.
            const IndexBuffer indices = quantize_picture(picture, KeyMode::None, KeyMask(24 * 16, 0), mode);
            EXPECT_EQ(indices, IndexBuffer(24 * 16, k));
        }
    }
}

// With black keying, index 0 is kept for transparent pixels. The mask marks none, so a black
// picture has to settle for entry 1 throughout, although black itself would otherwise map to entry
// 0.
TEST(DitherModes, BlackKeyingNeverGivesIndexZeroToAnOpaquePixel) {
    const RgbaPicture picture = flat_picture(8, 8, 0, 0, 0);
    for (const DitherMode mode : ALL_MODES) {
        const IndexBuffer indices = quantize_picture(picture, KeyMode::Black, KeyMask(64, 0), mode);
        EXPECT_EQ(indices, IndexBuffer(64, 1)) << dither_mode_word(mode);
    }
}

// The mean of the chosen entries in linear light, channel by channel.
std::array<double, 3> mean_linear(const IndexBuffer& indices) {
    // Averages light, not 8-bit values, because that is how neighbouring dots blend when seen from
    // a distance. The list must not be empty, since the sum is divided by its length. Index 0
    // counts as an ordinary colour, so this suits only pictures without transparent pixels.
    const LinearLightTables& tables = linear_light_tables();
    std::array<double, 3> sum{};
    for (const std::uint8_t k : indices) {
        for (std::size_t c = 0; c < 3; ++c) sum[c] += tables.palette[k][c];
    }
    for (double& s : sum) s /= static_cast<double>(indices.size());
    return sum;
}

TEST(DitherModes, FlatAreasKeepTheirColourOnAverage) {
    // Colours between the entries, inside what mixtures of the palette can make.
    const std::vector<std::array<std::uint8_t, 3>> colours = {
        {128, 128, 128}, {40, 40, 40}, {200, 200, 200}, {180, 90, 60}, {30, 60, 90}, {120, 200, 140}, {250, 200, 120},
    };
    const LinearLightTables& tables = linear_light_tables();
    // Limits are on the linear scale, where full intensity is 1. The ordered mode gets three times
    // the room of the diffusing one, as it carries no error on to the next pixel to even things
    // out.
    struct Tolerance {
        DitherMode mode;
        double limit;
    };
    for (const Tolerance t : {Tolerance{DitherMode::Linear, 0.01}, Tolerance{DitherMode::Ordered, 0.03}}) {
        for (const auto& colour : colours) {
            SCOPED_TRACE(std::string(dither_mode_word(t.mode)) + " " + std::to_string(colour[0]) + "," +
                         std::to_string(colour[1]) + "," + std::to_string(colour[2]));
            // With 16384 pixels, the error left over at the picture's edges hardly moves the mean.
            const RgbaPicture picture = flat_picture(128, 128, colour[0], colour[1], colour[2]);
            const auto mean = mean_linear(quantize_picture(picture, KeyMode::None, KeyMask(128 * 128, 0), t.mode));
            for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(mean[c], tables.to_linear[colour[c]], t.limit) << c;
        }
    }
}

TEST(DitherModes, ClassicDiffusionDriftsWhereLinearDoesNot) {
    // Mid grey diffused on the 8-bit values comes out too light in linear light: the fault the
    // linear mode mends.
    const LinearLightTables& tables = linear_light_tables();
    const RgbaPicture picture = flat_picture(128, 128, 128, 128, 128);
    const KeyMask clear(128 * 128, 0);
    const double wanted = tables.to_linear[128];
    const auto classic = mean_linear(quantize_picture(picture, KeyMode::None, clear, DitherMode::Classic));
    const auto linear = mean_linear(quantize_picture(picture, KeyMode::None, clear, DitherMode::Linear));
    // The channels are summed before the absolute value is taken, so a slight colour cast that
    // cancels out does not count; what is compared is the overall lightness.
    const double classic_miss = std::abs(classic[0] + classic[1] + classic[2] - 3 * wanted);
    const double linear_miss = std::abs(linear[0] + linear[1] + linear[2] - 3 * wanted);
    // Comparing the two misses with each other avoids a fixed threshold, and works even if the
    // linear miss is exactly zero.
    EXPECT_GT(classic_miss, 5 * linear_miss);
}

using Colour = std::array<float, 3>;

// The callback receives each searched pixel's number and the working colour, including the error
// received so far. A pixel that is never searched keeps its empty optional, which is how the test
// tells a skipped pixel from one searched with some colour.
TEST(LinearDither, TransparentPixelsKeepZeroAndTakeNoShare) {
    RgbaPicture picture = flat_picture(3, 1, 100, 100, 100);
    std::vector<std::optional<Colour>> searched(3);
    const IndexBuffer indices = quantize_picture(picture, KeyMode::Alpha, KeyMask{0, 1, 0}, DitherMode::Linear,
                                                 [&](std::size_t n, float r, float g, float b) { searched[n] = Colour{r, g, b}; });
    EXPECT_EQ(indices[1], 0);
    EXPECT_FALSE(searched[1].has_value());
    const float own = linear_light_tables().to_linear[100];
    EXPECT_EQ(searched[2], (Colour{own, own, own}));  // the first pixel's share for the middle one was dropped
    // Both ends were searched with the same colour, so they must get the same entry.
    EXPECT_EQ(indices[0], indices[2]);
}

// Linear diffusion runs in alternating directions, with even rows going left to right. Three
// columns and two rows are enough to see the turn: row 1 holds pixels 3 to 5 and must be visited
// as 5, 4, 3.
TEST(LinearDither, OddRowsRunRightToLeftWithTheKernelMirrored) {
    // Row 0 is transparent, so row 1 starts with nothing received.
    const RgbaPicture picture = flat_picture(3, 2, 100, 100, 100);
    const KeyMask mask = {1, 1, 1, 0, 0, 0};
    std::vector<std::size_t> order;
    std::vector<Colour> seen(6);
    const IndexBuffer indices = quantize_picture(picture, KeyMode::Alpha, mask, DitherMode::Linear,
                                                 [&](std::size_t n, float r, float g, float b) {
                                                     order.push_back(n);
                                                     seen[n] = Colour{r, g, b};
                                                 });
    EXPECT_EQ(order, (std::vector<std::size_t>{5, 4, 3}));
    // The first pixel visited, at the right end, passes 7/16 of its error to its left.
    const LinearLightTables& tables = linear_light_tables();
    const float own = tables.to_linear[100];
    EXPECT_EQ(seen[5], (Colour{own, own, own}));
    const auto& chosen = tables.palette[indices[5]];
    // 0.4375 is 7/16 and exact in binary, so the floats can be compared for equality. That also
    // ties the test to this order of operations; another rounding order in the quantizer could
    // fail it.
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(seen[4][c], own + (own - chosen[c]) * 0.4375f) << c;
}

TEST(LinearDither, WorkingColoursAreClampedBeforeTheSearch) {
    // Saturated colours far from every entry push the shares past black and full intensity; what
    // the search sees stays within half the range beyond either end, and does reach past it.
    RgbaPicture picture = gradient_picture(40, 20);
    // Each pixel gets one channel at 0 and the next at 255, while the third keeps its gradient
    // value. The choice rotates with the pixel number: pixel 4 loses its green, gets full blue and
    // keeps its red.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i + (i / 4) % 3] = 0;
        picture.pixels[i + (i / 4 + 1) % 3] = 255;
    }
    // Both extremes start at 0, so `lowest` can only drop below it if a negative working colour
    // was really searched.
    float lowest = 0.0f;
    float highest = 0.0f;
    quantize_picture(picture, KeyMode::None, KeyMask(800, 0), DitherMode::Linear,
                     [&](std::size_t, float r, float g, float b) {
                         for (const float v : {r, g, b}) {
                             lowest = std::min(lowest, v);
                             highest = std::max(highest, v);
                         }
                     });
    EXPECT_GE(lowest, -0.5f);
    EXPECT_LE(highest, 1.5f);
    // Keeps the bounds above from passing for nothing: shares must go below black, so clamping to
    // 0 would fail here.
    EXPECT_LT(lowest, 0.0f);
}

// Ordered dithering decides each pixel from its own colour and position, so a change must stay
// where it was made. Under error diffusion the same change could spread to later pixels.
TEST(OrderedDither, AChangedPixelChangesNoOtherPixel) {
    RgbaPicture picture = gradient_picture(32, 24);
    const KeyMask clear(32 * 24, 0);
    const IndexBuffer before = quantize_picture(picture, KeyMode::None, clear, DitherMode::Ordered);
    const std::size_t changed = 10 * 32 + 17;
    // Flipping the top bit moves green by 128 and so can never leave it unchanged. Here, at column
    // 17 of row 10, it goes from 106 to 234.
    picture.pixels[changed * 4 + 1] = static_cast<std::uint8_t>(picture.pixels[changed * 4 + 1] ^ 0x80);
    const IndexBuffer after = quantize_picture(picture, KeyMode::None, clear, DitherMode::Ordered);
    for (std::size_t n = 0; n < before.size(); ++n) {
        // The changed pixel is left out, since its own index may or may not differ.
        if (n != changed) {
            EXPECT_EQ(after[n], before[n]) << n;
        }
    }
}

TEST(OrderedDither, TransparentPixelsKeepZero) {
    const RgbaPicture picture = flat_picture(4, 1, 128, 128, 128);
    const IndexBuffer indices = quantize_picture(picture, KeyMode::Alpha, KeyMask{0, 1, 1, 0}, DitherMode::Ordered);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 0);
}

TEST(DitherModes, EmptyPicture) {
    for (const DitherMode mode : ALL_MODES) {
        // Width 0 with height 5 gives no pixels although there are rows to walk through, so a loop
        // over rows must cope with empty ones. The mask is empty to match.
        EXPECT_TRUE(quantize_picture(RgbaPicture{0, 5, {}}, KeyMode::None, KeyMask{}, mode).empty());
    }
}

}  // namespace
}  // namespace quantara
