// Mapping the final picture to the fixed 16-colour palette, with optional error diffusion or
// pattern dithering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dither_mode.hpp"
#include "key_mode.hpp"
#include "keying.hpp"
#include "palette.hpp"
#include "picture.hpp"

namespace quantara {

// One palette index (0 to 15) per pixel of the final picture, row-major.
using IndexBuffer = std::vector<std::uint8_t>;

// The palette entry from `first` (0 or 1) to 15 nearest to (r, g, b) by squared distance; the
// lowest index wins a tie.
std::uint8_t nearest_palette_index(std::int32_t r, std::int32_t g, std::int32_t b, std::uint32_t first) noexcept;

// Told, for each opaque pixel in scan order, its number (y × width + x) and the working colour it
// is searched with: its own colour plus every error share it received.
using SearchObserver = std::function<void(std::size_t pixel, float r, float g, float b)>;

// The index buffer of the final picture. Transparent pixels (mask set) get index 0; every other
// pixel the nearest entry, the search starting at 1 under Black keying and at 0 otherwise. With
// `dither` each opaque pixel's error (working colour minus its entry, single precision) is spread
// to its unvisited opaque neighbours with the Floyd-Steinberg weights; shares meant for
// transparent pixels or for places outside the picture are dropped. Working colours are kept
// for two rows at a time: the row being scanned and the row below, which collects shares.
IndexBuffer quantize_picture(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask, bool dither,
                             const SearchObserver& observe = {});

// The index buffer with the given dither mode: None and Classic as above (without and with
// `dither`), Linear and Ordered as quantize_linear and quantize_ordered describe. Transparent
// pixels get index 0 and take no part in any mode.
IndexBuffer quantize_picture(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask, DitherMode dither_mode,
                             const SearchObserver& observe = {});

// Floyd-Steinberg in linear light. Each opaque pixel's working colour (its own colour in linear
// light, 0 to 1, plus the shares it received) is clamped to -0.5..1.5 and takes the entry nearest
// to it (nearest_linear_entry); the error (clamped working colour minus the entry) goes to the unvisited
// opaque neighbours. Rows run serpentine: even rows left to right, odd rows right to left with the
// kernel mirrored. The observer sees the clamped working colour.
IndexBuffer quantize_linear(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask,
                            const SearchObserver& observe = {});

// Ordered dithering in linear light, with no error carried from pixel to pixel: each opaque
// pixel's colour gives 32 candidate entries, each the entry nearest (nearest_linear_entry) to the
// colour plus the error of the candidates before it, so that their mean approaches the colour; sorted by
// luminance, the pixel's place in an 8x8 Bayer matrix picks one. A pixel's index depends only on
// its own colour and position. The observer sees its colour in linear light.
IndexBuffer quantize_ordered(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask,
                             const SearchObserver& observe = {});

}  // namespace quantara
