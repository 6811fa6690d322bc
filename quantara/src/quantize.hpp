// Mapping the final picture to the fixed 16-colour palette, with optional error diffusion or
// pattern dithering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "quantara/dither_mode.hpp"
#include "quantara/key_mode.hpp"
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
// `dither`), Linear and Ordered as dither_linear and dither_ordered (dither_modes.hpp) describe.
// Transparent pixels get index 0 and take no part in any mode.
IndexBuffer quantize_picture(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask, DitherMode dither_mode,
                             const SearchObserver& observe = {});

}  // namespace quantara
