#include "colour_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quality {
namespace {

struct Ciede2000Case {
    Lab first;
    Lab second;
    double expected;
};

TEST(ColourModel, Ciede2000MatchesPublishedTestPairs) {
    // Rows of the test data of Sharma, Wu and Dalal (2005): chroma, hue wrap-around near a* = 0,
    // mean hue on either side of 0/360, large differences and near-black colours.
    const Ciede2000Case cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
        {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.5, 0}, {50, 0, -2.5}, 4.3065},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
        {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
        {{50, 2.5, 0}, {58, 24, 15}, 19.4535},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ciede2000(c.first, c.second), c.expected, 0.00005)
            << c.first.L << " " << c.first.a << " " << c.first.b;
        // The formula is symmetric.
        EXPECT_NEAR(ciede2000(c.second, c.first), c.expected, 0.00005);
    }
    EXPECT_EQ(ciede2000({40, 10, -20}, {40, 10, -20}), 0);
}

TEST(ColourModel, SrgbToLabKnownColours) {
    struct Case {
        double r, g, b;
        Lab expected;
    };
    // Linear-light inputs of the sRGB primaries, white, black and mid grey (sRGB 119 ≈ L* 50).
    const Case cases[] = {
        {1, 1, 1, {100, 0, 0}},
        {0, 0, 0, {0, 0, 0}},
        {1, 0, 0, {53.2408, 80.0925, 67.2032}},
        {0, 1, 0, {87.7347, -86.1827, 83.1793}},
        {0, 0, 1, {32.2970, 79.1875, -107.8602}},
    };
    for (const auto& c : cases) {
        const Lab lab = linear_rgb_to_lab(c.r, c.g, c.b);
        EXPECT_NEAR(lab.L, c.expected.L, 0.001) << c.r << c.g << c.b;
        EXPECT_NEAR(lab.a, c.expected.a, 0.001) << c.r << c.g << c.b;
        EXPECT_NEAR(lab.b, c.expected.b, 0.001) << c.r << c.g << c.b;
    }
    const double grey = srgb_to_linear(119.0 / 255);
    EXPECT_NEAR(linear_rgb_to_lab(grey, grey, grey).L, 50.0, 0.1);
}

TEST(ColourModel, TransferCurve) {
    EXPECT_EQ(srgb_to_linear(0), 0);
    EXPECT_NEAR(srgb_to_linear(1), 1, 1e-12);
    // The linear part and the power part meet at 0.04045.
    EXPECT_NEAR(srgb_to_linear(0.04045), 0.04045 / 12.92, 1e-12);
    EXPECT_NEAR(srgb_to_linear(0.5), 0.21404, 0.00001);
}

TEST(ColourModel, BlurKeepsFlatPlanesAndMeansAndSpreadsAPoint) {
    // Renormalised edges: a flat plane stays flat to its corners.
    const Plane flat{7, 5, std::vector<double>(35, 0.25)};
    for (const double v : gaussian_blur(flat).values) EXPECT_NEAR(v, 0.25, 1e-12);

    // A single point far from the edges spreads into the separable Gaussian, summing to the point.
    Plane point{21, 21, std::vector<double>(441, 0)};
    point.values[10 * 21 + 10] = 1;
    const Plane blurred = gaussian_blur(point);
    double sum = 0;
    for (const double v : blurred.values) sum += v;
    EXPECT_NEAR(sum, 1, 1e-12);
    const double centre = blurred.values[10 * 21 + 10];
    EXPECT_NEAR(blurred.values[10 * 21 + 11] / centre, std::exp(-1 / (2 * BLUR_SIGMA * BLUR_SIGMA)), 1e-12);
    EXPECT_NEAR(blurred.values[11 * 21 + 11] / centre, std::exp(-2 / (2 * BLUR_SIGMA * BLUR_SIGMA)), 1e-12);
    EXPECT_EQ(blurred.values[10 * 21 + 10 + BLUR_RADIUS + 1], 0);
}

TEST(ColourModel, SsimOfEqualShiftedAndInvertedPlanes) {
    Plane ramp{16, 8, std::vector<double>(128)};
    for (std::size_t i = 0; i < ramp.values.size(); ++i) ramp.values[i] = static_cast<double>((i * 37) % 101);
    EXPECT_NEAR(ssim(ramp, ramp), 1, 1e-12);
    Plane inverted = ramp;
    for (double& v : inverted.values) v = 100 - v;
    EXPECT_LT(ssim(ramp, inverted), 0);
    // Flat planes differing only in level: luminance term alone, (2 m1 m2 + C1) / (m1² + m2² + C1).
    const Plane forty{8, 8, std::vector<double>(64, 40)};
    const Plane fifty{8, 8, std::vector<double>(64, 50)};
    EXPECT_NEAR(ssim(forty, fifty), (2 * 40 * 50 + 1.0) / (40 * 40 + 50 * 50 + 1.0), 1e-9);
}

TEST(ColourModel, ScoreOfPictures) {
    RgbPicture grey{4, 3, std::vector<std::uint8_t>(36, 128)};
    const Score same = score(grey, grey);
    EXPECT_EQ(same.delta_e, 0);
    EXPECT_NEAR(same.ssim, 1, 1e-12);
    // A checkerboard of black and white seen from afar is a flat grey of half the linear light,
    // not sRGB 128: the model blurs in linear light. Away from the edges it is close to sRGB 188.
    RgbPicture checker{24, 24, std::vector<std::uint8_t>(24 * 24 * 3)};
    RgbPicture light_grey{24, 24, std::vector<std::uint8_t>(24 * 24 * 3, 188)};
    RgbPicture dark_grey{24, 24, std::vector<std::uint8_t>(24 * 24 * 3, 128)};
    for (std::size_t i = 0; i < 24 * 24; ++i) {
        const auto v = static_cast<std::uint8_t>(((i % 24) + (i / 24)) % 2 == 0 ? 255 : 0);
        for (std::size_t c = 0; c < 3; ++c) checker.pixels[i * 3 + c] = v;
    }
    EXPECT_LT(score(light_grey, checker).delta_e, 1.5);
    EXPECT_GT(score(dark_grey, checker).delta_e, 15);
}

}  // namespace
}  // namespace quality
