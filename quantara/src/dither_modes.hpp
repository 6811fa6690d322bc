// The dither modes that work in linear light. Each fills `indices` (one per pixel of a picture
// that is not empty, every byte 0) for the opaque pixels of `mask`, searching from palette entry
// `first` (1 under Black keying, else 0); transparent pixels keep 0 and take no part.
#pragma once

#include <cstdint>

#include "keying.hpp"
#include "picture.hpp"
#include "quantize.hpp"

namespace quantara {

// Floyd-Steinberg in linear light. Each opaque pixel's working colour (its own colour in linear
// light, 0 to 1, plus the shares it received) is clamped to -0.5..1.5 and takes the entry nearest
// to it (nearest_linear_entry); the error (clamped working colour minus the entry) goes to the
// unvisited opaque neighbours. Rows run serpentine: even rows left to right, odd rows right to
// left with the kernel mirrored. The observer sees the clamped working colour.
void dither_linear(const RgbaPicture& picture, std::uint32_t first, const KeyMask& mask, IndexBuffer& indices,
                   const SearchObserver& observe);

// Ordered dithering in linear light, with no error carried from pixel to pixel: each opaque
// pixel's colour gives 32 candidate entries, each the entry nearest (nearest_linear_entry) to the
// colour plus the error of the candidates before it, so that their mean approaches the colour;
// sorted by luminance, the pixel's place in an 8x8 Bayer matrix picks one. A pixel's index
// depends only on its own colour and position. The observer sees its colour in linear light.
void dither_ordered(const RgbaPicture& picture, std::uint32_t first, const KeyMask& mask, IndexBuffer& indices,
                    const SearchObserver& observe);

}  // namespace quantara
