#include "tone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quantara {

namespace {

// 0..1 to the nearest 8-bit value; out of range (and NaN) gives the nearest end.
std::uint8_t to_byte(double value) {
    const double scaled = value * 255.0 + 0.5;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<std::uint8_t>(scaled);
}

double unit_clamp(double value) {
    if (!(value > 0.0)) return 0.0;  // below zero or NaN
    return value < 1.0 ? value : 1.0;
}

// A percentage as a factor; below 0 acts as 0.
double factor(double percent) { return percent > 0.0 ? percent / 100.0 : 0.0; }

// The 8-bit values after the gamma, as numbers from 0 to 1.
std::array<double, 256> gamma_table(double gamma) {
    std::array<double, 256> table{};
    const bool applies = gamma > 0.0 && gamma != 1.0;
    for (std::size_t k = 0; k < 256; ++k) {
        const double v = static_cast<double>(k) / 255.0;
        table[k] = applies ? std::pow(v, 1.0 / gamma) : v;
    }
    return table;
}

double apply_contrast(double value, double slope) { return unit_clamp((value - 0.5) * slope + 0.5); }

}  // namespace

bool ToneSettings::neutral() const noexcept {
    return brightness == 100.0 && contrast == 100.0 && saturation == 100.0 && gamma == 1.0;
}

void apply_tone(RgbaPicture& picture, const ToneSettings& tone) {
    if (tone.neutral()) return;
    const std::array<double, 256> gamma = gamma_table(tone.gamma);
    const double slope = factor(tone.contrast);
    std::uint8_t* p = picture.pixels.data();
    const std::size_t count = std::size_t{picture.width} * picture.height;

    if (tone.brightness == 100.0 && tone.saturation == 100.0) {
        // Each channel on its own: one table of bytes.
        std::array<std::uint8_t, 256> table{};
        for (std::size_t k = 0; k < 256; ++k) table[k] = to_byte(apply_contrast(gamma[k], slope));
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            p[0] = table[p[0]];
            p[1] = table[p[1]];
            p[2] = table[p[2]];
        }
        return;
    }

    const double lightness_factor = factor(tone.brightness);
    const double saturation_factor = factor(tone.saturation);
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const double r = gamma[p[0]];
        const double g = gamma[p[1]];
        const double b = gamma[p[2]];
        const double high = std::max({r, g, b});
        const double low = std::min({r, g, b});
        const double lightness = (high + low) * 0.5;
        const double new_lightness = unit_clamp(lightness * lightness_factor);
        double out[3];
        const double chroma = high - low;
        if (chroma > 0.0) {
            // A colour of the same hue keeps each channel's place between its lowest and highest
            // value: only the lowest value and the spread change.
            const double saturation = chroma / (1.0 - std::fabs(2.0 * lightness - 1.0));
            const double new_saturation = unit_clamp(saturation * saturation_factor);
            const double new_chroma = (1.0 - std::fabs(2.0 * new_lightness - 1.0)) * new_saturation;
            const double new_low = new_lightness - new_chroma * 0.5;
            const double scale = new_chroma / chroma;
            out[0] = new_low + (r - low) * scale;
            out[1] = new_low + (g - low) * scale;
            out[2] = new_low + (b - low) * scale;
        } else {
            out[0] = out[1] = out[2] = new_lightness;
        }
        p[0] = to_byte(apply_contrast(out[0], slope));
        p[1] = to_byte(apply_contrast(out[1], slope));
        p[2] = to_byte(apply_contrast(out[2], slope));
    }
}

}  // namespace quantara
