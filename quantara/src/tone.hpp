// Tone controls applied to the final picture before quantizing.
#pragma once

#include "picture.hpp"

namespace quantara {

// Percentages as ImageMagick's -modulate reads them (100 = unchanged), and a gamma (1 = unchanged).
struct ToneSettings {
    double brightness = 100.0;  // --brightness
    double contrast = 100.0;    // --contrast
    double saturation = 100.0;  // --saturation
    double gamma = 1.0;         // --gamma
    bool neutral() const noexcept {
        return brightness == 100.0 && contrast == 100.0 && saturation == 100.0 && gamma == 1.0;
    }
};

// Applies the tone to every pixel's R, G, B in place (alpha untouched). Neutral settings change nothing.
void apply_tone(RgbaPicture& picture, const ToneSettings& tone);

}  // namespace quantara
