#include "tone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quantara {

namespace {

// A percentage as a factor; below 0 (and NaN) acts as 0, and above a million as a million, so
// that no product below overflows.
float factor(double percent) {
    if (!(percent > 0.0)) return 0.0f;
    return static_cast<float>(std::min(percent, 1e6) / 100.0);
}

// The contrast and the rounding to 8 bits in one: v × 255 is spread by the slope around 127.5 and
// rounded; out of range gives the nearest end.
struct Output {
    float scale;   // 255 × slope
    float offset;  // 127.5 × (1 - slope) + 0.5

    explicit Output(float slope) : scale(255.0f * slope), offset(127.5f - 127.5f * slope + 0.5f) {}

    std::uint8_t operator()(float value) const {
        // NaN gives 0: std::max returns its first argument unless the second is greater.
        return static_cast<std::uint8_t>(std::min(std::max(0.0f, value * scale + offset), 255.0f));
    }
};

// The 8-bit values after the gamma, as numbers from 0 to 1.
std::array<float, 256> gamma_table(double gamma) {
    std::array<float, 256> table{};
    const bool applies = gamma > 0.0 && gamma != 1.0 && std::isfinite(gamma);
    for (std::size_t k = 0; k < 256; ++k) {
        const double v = static_cast<double>(k) / 255.0;
        table[k] = static_cast<float>(applies ? std::pow(v, 1.0 / gamma) : v);
    }
    return table;
}

}  // namespace

bool ToneSettings::neutral() const noexcept {
    return brightness == 100.0 && contrast == 100.0 && saturation == 100.0 && gamma == 1.0;
}

void apply_tone(RgbaPicture& picture, const ToneSettings& tone) {
    if (tone.neutral()) return;
    const std::array<float, 256> gamma = gamma_table(tone.gamma);
    const Output output(factor(tone.contrast));
    std::uint8_t* p = picture.pixels.data();
    const std::size_t count = std::size_t{picture.width} * picture.height;

    if (tone.brightness == 100.0 && tone.saturation == 100.0) {
        // Each channel on its own: one table of bytes.
        std::array<std::uint8_t, 256> table{};
        for (std::size_t k = 0; k < 256; ++k) table[k] = output(gamma[k]);
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            p[0] = table[p[0]];
            p[1] = table[p[1]];
            p[2] = table[p[2]];
        }
        return;
    }

    const float lightness_factor = factor(tone.brightness);
    const float saturation_factor = factor(tone.saturation);
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const float r = gamma[p[0]];
        const float g = gamma[p[1]];
        const float b = gamma[p[2]];
        const float high = std::max(std::max(r, g), b);
        const float low = std::min(std::min(r, g), b);
        const float lightness = (high + low) * 0.5f;
        const float new_lightness = std::min(lightness * lightness_factor, 1.0f);
        // HSL saturation is chroma / spread, where spread = 1 - |2L - 1| is the largest chroma a
        // colour of lightness L can have. The new chroma is new spread × min(1, saturation × factor),
        // so its ratio to the old chroma is the smaller of new spread / chroma and new spread ×
        // factor / spread (both infinite for a grey, where the ratio does not matter).
        const float chroma = high - low;
        const float spread = 1.0f - std::fabs(2.0f * lightness - 1.0f);
        const float new_spread = 1.0f - std::fabs(2.0f * new_lightness - 1.0f);
        const float scale =
            chroma > 0.0f ? std::min(new_spread / chroma, new_spread * saturation_factor / spread) : 0.0f;
        // A colour of the same hue keeps each channel's place between its lowest and highest value.
        const float new_low = new_lightness - 0.5f * (chroma * scale);
        p[0] = output(new_low + (r - low) * scale);
        p[1] = output(new_low + (g - low) * scale);
        p[2] = output(new_low + (b - low) * scale);
    }
}

}  // namespace quantara
