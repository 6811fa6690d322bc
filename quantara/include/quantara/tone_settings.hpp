// The tone settings a conversion applies to its final picture ("--brightness", "--contrast",
// "--saturation", "--gamma"); tone.hpp says what they do.
#pragma once

namespace quantara {

// Percentages as the modulate controls of picture tools read them (100 = unchanged), and a gamma
// (1 = unchanged). Percentages below 0 act as 0 and above a million as a million; a gamma that is
// not a number above 0 leaves the values as they are.
struct ToneSettings {
    double brightness = 100.0;  // --brightness
    double contrast = 100.0;    // --contrast
    double saturation = 100.0;  // --saturation
    double gamma = 1.0;         // --gamma
    // All four at their neutral values.
    bool neutral() const noexcept;
};

}  // namespace quantara
