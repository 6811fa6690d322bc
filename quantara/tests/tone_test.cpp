// Gamma, brightness, saturation and contrast on the final picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "picture.hpp"
#include "tone.hpp"

namespace {

using quantara::RgbaPicture;
using quantara::ToneSettings;
using Rgb = std::array<std::uint8_t, 3>;

// Builds a picture one pixel high with four bytes a pixel. The alpha, i * 37 + 5, wraps at 256:
// pixel 0 gets 5, pixel 7 gets 264 - 256 = 8. As 37 is odd, no value comes back until 256 pixels
// have passed.
RgbaPicture one_row(const std::vector<Rgb>& colours) {
    RgbaPicture picture{static_cast<std::uint32_t>(colours.size()), 1, {}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        picture.pixels.insert(picture.pixels.end(), colours[i].begin(), colours[i].end());
        picture.pixels.push_back(static_cast<std::uint8_t>(i * 37 + 5));  // alpha, different in each pixel
    }
    return picture;
}

// Sends one pixel through apply_tone, which changes the picture in place, and hands back its
// colour bytes. The alpha is dropped here, so a test about alpha has to read the picture itself.
Rgb toned(Rgb colour, const ToneSettings& tone) {
    RgbaPicture picture = one_row({colour});
    quantara::apply_tone(picture, tone);
    return {picture.pixels[0], picture.pixels[1], picture.pixels[2]};
}

// These four helpers each set one control and leave the others at their defaults, so a changed
// colour can be put down to that control alone.
ToneSettings brightness(double percent) { return {.brightness = percent}; }
ToneSettings contrast(double percent) { return {.contrast = percent}; }
ToneSettings saturation(double percent) { return {.saturation = percent}; }
ToneSettings gamma(double value) { return {.gamma = value}; }

TEST(Tone, NeutralSettingsLeaveEveryColourAsItWas) {
    const ToneSettings neutral;
    EXPECT_TRUE(neutral.neutral());
    // Small steps away from neutral must count too: if 101 percent or a gamma of 1.01 were taken
    // as neutral, a slight adjustment could be lost.
    EXPECT_FALSE(brightness(101).neutral());
    EXPECT_FALSE(contrast(99).neutral());
    EXPECT_FALSE(saturation(0).neutral());
    EXPECT_FALSE(gamma(1.01).neutral());
    // All 2^24 colours, 2^16 at a time.
    RgbaPicture picture{256, 256, std::vector<std::uint8_t>(256 * 256 * 4)};
    for (std::uint32_t red = 0; red < 256; ++red) {
        // The 16 bits of i are split into green (high byte) and blue (low byte): i = 0x1234 gives
        // green 0x12 and blue 0x34.
        for (std::uint32_t i = 0; i < 65536; ++i) {
            picture.pixels[i * 4] = static_cast<std::uint8_t>(red);
            picture.pixels[i * 4 + 1] = static_cast<std::uint8_t>(i >> 8);
            picture.pixels[i * 4 + 2] = static_cast<std::uint8_t>(i);
            picture.pixels[i * 4 + 3] = static_cast<std::uint8_t>(i * 7);
        }
        const std::vector<std::uint8_t> before = picture.pixels;
        quantara::apply_tone(picture, neutral);
        // Comparing the whole buffer covers alpha as well. ASSERT ends the test at the first red
        // that differs, rather than reporting again for the reds after it.
        ASSERT_EQ(picture.pixels, before) << "red " << red;
    }
}

struct KnownCase {
    std::string name;
    ToneSettings tone;
    Rgb in, out;
};

// GoogleTest finds this overload through the namespace of KnownCase, so it must stay beside the
// type; without it, a failing case would be shown as raw bytes.
void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.name; }

class Known : public ::testing::TestWithParam<KnownCase> {};

TEST_P(Known, GivesTheWorkedResult) {
    const KnownCase& c = GetParam();
    EXPECT_EQ(toned(c.in, c.tone), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Tone, Known,
    ::testing::Values(
        // HSL lightness 0.49, saturation 0.6: half the lightness, the same saturation and hue.
        KnownCase{"brightness_50_halves_the_lightness", brightness(50), {200, 100, 50}, {100, 50, 25}},
        KnownCase{"brightness_200_doubles_a_dark_colour", brightness(200), {100, 50, 25}, {200, 100, 50}},
        KnownCase{"brightness_200_stops_at_white", brightness(200), {200, 200, 200}, {255, 255, 255}},
        KnownCase{"brightness_0_gives_black", brightness(0), {12, 200, 99}, {0, 0, 0}},
        // Lightness (200 + 50) / 2.
        KnownCase{"saturation_0_gives_the_grey_of_the_same_lightness", saturation(0), {200, 100, 50}, {125, 125, 125}},
        // Lightness 0.49, saturation 0.2 doubled to 0.4.
        KnownCase{"saturation_200_doubles_the_saturation", saturation(200), {150, 100, 100}, {175, 75, 75}},
        KnownCase{"saturation_keeps_grey", saturation(300), {77, 77, 77}, {77, 77, 77}},
        KnownCase{"contrast_0_gives_mid_grey", contrast(0), {0, 77, 255}, {128, 128, 128}},
        // (v - 127.5) × 1.5 + 127.5: 86.25, 236.25, 311.25 kept at 255.
        KnownCase{"contrast_150_spreads_from_mid_grey", contrast(150), {100, 200, 250}, {86, 236, 255}},
        // (128 / 255)^(1 / 2.2) × 255 = 186.4; (64 / 255)^(1 / 2.2) × 255 = 136.03.
        KnownCase{"gamma_2_2_lightens_the_mid_tones", gamma(2.2), {128, 64, 0}, {186, 136, 0}},
        // (128 / 255)^2 × 255 = 64.25.
        KnownCase{"gamma_0_5_darkens_the_mid_tones", gamma(0.5), {128, 255, 0}, {64, 255, 0}},
        // Gamma first, then the lightness: 186.4 halved.
        KnownCase{"gamma_before_brightness", {.brightness = 50, .gamma = 2.2}, {128, 128, 128}, {93, 93, 93}},
        // Saturation first, then contrast: grey 125, then (125 - 127.5) × 1.5 + 127.5 = 123.75.
        KnownCase{"saturation_before_contrast", {.contrast = 150, .saturation = 0}, {200, 100, 50}, {124, 124, 124}},
        KnownCase{"negative_percent_acts_as_zero", brightness(-20), {200, 100, 50}, {0, 0, 0}},
        KnownCase{"gamma_not_above_zero_changes_nothing", gamma(0), {200, 100, 50}, {200, 100, 50}}));

TEST(Tone, EverySettingKeepsTheOrderOfValues) {
    const std::array<ToneSettings, 8> settings{brightness(40), brightness(170), saturation(0), saturation(250),
                                               contrast(30),   contrast(180),   gamma(0.45),   ToneSettings{80, 130, 140, 1.0}};
    // The loop must take a reference, because the failure message works out the setting's index
    // from its address within the array.
    for (const ToneSettings& tone : settings) {
        // A grey ramp and a ramp of one hue at one HSL saturation (up to lightness 0.5): no channel
        // may go down as the input goes up.
        std::vector<Rgb> ramp;
        for (std::uint32_t k = 0; k < 256; ++k) ramp.push_back({static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k)});
        // The 4:2:1 ratio fixes the hue, and the saturation is (4k - k) / (4k + k) = 0.6. The last
        // k, 51, gives 204, 102, 51, whose lightness is 127.5 / 255 = 0.5; above that, the same
        // ratio would no longer mean the same saturation.
        for (std::uint32_t k = 0; k < 52; ++k) ramp.push_back({static_cast<std::uint8_t>(k * 4), static_cast<std::uint8_t>(k * 2), static_cast<std::uint8_t>(k)});
        RgbaPicture picture = one_row(ramp);
        quantara::apply_tone(picture, tone);
        for (std::size_t i = 1; i < ramp.size(); ++i) {
            // Pixel 255 is white and pixel 256 is black, so a drop between them is expected.
            if (i == 256) continue;  // the start of the second ramp
            for (std::size_t c = 0; c < 3; ++c) {
                // Equal neighbours pass, since rounding and the limits at 0 and 255 can bring
                // different inputs to one value.
                EXPECT_GE(picture.pixels[i * 4 + c], picture.pixels[(i - 1) * 4 + c])
                    << "setting " << (&tone - settings.data()) << ", pixel " << i << ", channel " << c;
            }
        }
    }
    // More of a control never gives less of its effect.
    Rgb previous{0, 0, 0};
    for (double percent = 0; percent <= 300; percent += 5) {
        const Rgb now = toned({150, 90, 60}, brightness(percent));
        // The bytes are added as int, so the sum, at most 765, can't wrap. The first round
        // compares with black and so passes whatever the result.
        EXPECT_GE(now[0] + now[1] + now[2], previous[0] + previous[1] + previous[2]) << percent;
        previous = now;
    }
}

TEST(Tone, AlphaIsNeverTouched) {
    std::vector<Rgb> colours;
    for (std::uint32_t k = 0; k < 7; ++k) colours.push_back({static_cast<std::uint8_t>(k * 40), 90, static_cast<std::uint8_t>(255 - k * 30)});
    // The last entry changes all four controls together, so alpha is also checked when they are
    // combined.
    for (const ToneSettings& tone : {brightness(150), contrast(0), gamma(3.0), ToneSettings{20, 300, 0, 0.3}}) {
        RgbaPicture picture = one_row(colours);
        const RgbaPicture before = picture;
        quantara::apply_tone(picture, tone);
        for (std::size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(picture.pixels[i * 4 + 3], before.pixels[i * 4 + 3]);
    }
}

}  // namespace
