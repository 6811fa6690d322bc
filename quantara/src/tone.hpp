// Tone controls on the final picture: gamma, brightness, saturation and contrast.
//
// They work on the sRGB-encoded values as numbers from 0 to 1, in a fixed order:
//  1. gamma G: v' = v^(1/G), so that G above 1 lightens the mid-tones and G below 1 darkens them
//     (black and white stay);
//  2. brightness B and saturation S, as percentages of the HSL lightness and saturation: each
//     colour's lightness is multiplied by B/100 and its saturation by S/100, each kept within
//     0..1, and its hue stays (saturation 0 gives the grey of the same HSL lightness, brightness 0
//     black, brightness 200 doubles a dark colour's lightness);
//  3. contrast C, as a percentage of the slope around mid-grey: v' = (v - 0.5) × C/100 + 0.5,
//     kept within 0..1 (0 gives mid-grey, 200 doubles every distance from it);
// then each value is rounded to the nearest 8-bit value. Alpha is never touched.
// The gamma is a table of the 256 values. The HSL step needs each pixel's three values together
// (done a row at a time, without branches, so that it runs four pixels at a time); when brightness
// and saturation are both 100 it is skipped and the whole tone is one table of bytes. Single-precision sums and products,
// never fused: the same settings give the same bytes on every build.
#pragma once

#include "picture.hpp"
#include "quantara/tone_settings.hpp"

namespace quantara {

// Applies the tone to every pixel's R, G and B in place (alpha untouched). Neutral settings change
// nothing.
void apply_tone(RgbaPicture& picture, const ToneSettings& tone);

}  // namespace quantara
