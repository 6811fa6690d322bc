#include "tone.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "portable_math.hpp"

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

    // 0..1 to 0..255, with the half added for rounding, and kept within 0..255: NaN gives 0, as
    // std::max returns its first argument unless the second is greater.
    float spread(float value) const { return std::min(std::max(0.0f, value * scale + offset), 255.0f); }

    std::uint8_t operator()(float value) const { return static_cast<std::uint8_t>(spread(value)); }
};

// The 8-bit values after the gamma, as numbers from 0 to 1.
std::array<float, 256> gamma_table(double gamma) {
    std::array<float, 256> table{};
    const bool applies = gamma > 0.0 && gamma != 1.0 && std::isfinite(gamma);
    for (std::size_t k = 0; k < 256; ++k) {
        const double v = static_cast<double>(k) / 255.0;
        table[k] = static_cast<float>(applies ? portable_pow(v, 1.0 / gamma) : v);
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
    // A row at a time, in three passes: the table look-ups, the arithmetic (without branches, so
    // the compiler can do it a vector at a time), the bytes.
    std::vector<float> red(picture.width), green(picture.width), blue(picture.width);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* row = p + std::size_t{y} * picture.width * 4;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            red[x] = gamma[row[x * 4]];
            green[x] = gamma[row[x * 4 + 1]];
            blue[x] = gamma[row[x * 4 + 2]];
        }
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const float r = red[x];
            const float g = green[x];
            const float b = blue[x];
            const float high = std::max(std::max(r, g), b);
            const float low = std::min(std::min(r, g), b);
            const float lightness = (high + low) * 0.5f;
            const float new_lightness = std::min(lightness * lightness_factor, 1.0f);
            // HSL saturation is chroma / spread, where spread = 1 - |2L - 1| is the largest chroma
            // a colour of lightness L can have. The new chroma is new spread × min(1, saturation ×
            // factor), so its ratio to the old chroma is the smaller of new spread / chroma and new
            // spread × factor / spread. For a grey (chroma 0) the ratio is large but finite, and
            // multiplies only zeros: it becomes the grey of the new lightness.
            const float chroma = high - low;
            const float spread = 1.0f - std::fabs(2.0f * lightness - 1.0f);
            const float new_spread = 1.0f - std::fabs(2.0f * new_lightness - 1.0f);
            const float scale = std::min(new_spread / std::max(chroma, FLT_MIN),
                                         new_spread * saturation_factor / std::max(spread, FLT_MIN));
            // A colour of the same hue keeps each channel's place between its lowest and highest
            // value.
            const float new_low = new_lightness - 0.5f * (chroma * scale);
            red[x] = output.spread(new_low + (r - low) * scale);
            green[x] = output.spread(new_low + (g - low) * scale);
            blue[x] = output.spread(new_low + (b - low) * scale);
        }
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            row[x * 4] = static_cast<std::uint8_t>(red[x]);
            row[x * 4 + 1] = static_cast<std::uint8_t>(green[x]);
            row[x * 4 + 2] = static_cast<std::uint8_t>(blue[x]);
        }
    }
}

}  // namespace quantara
