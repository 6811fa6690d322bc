// Picture operations: resampling to an exact size, and the reduction to 8-bit RGBA.
#pragma once

#include <cstdint>

#include "picture.hpp"
#include "row_source.hpp"

namespace quantara {

enum class ResampleFilter { Lanczos3, Nearest };

// `picture` resampled to exactly width × height in its own layout. Equal size gives the picture
// unchanged; an empty picture gives zero samples; a target without pixels gives an empty picture.
// Lanczos works in floats and rounds and clamps 8- and 16-bit results (floats are kept as
// computed, overshoot included); the results are the same on every processor. Throws
// std::bad_alloc when the memory cannot be obtained.
Picture resample(const Picture& picture, std::uint32_t width, std::uint32_t height, ResampleFilter filter);

// The same for a picture read row by row, with the same results; reads only the rows it needs, up
// to the last row any output row uses (the caller finishes the source).
Picture resample(RowSource& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter);

// Only `part` (inside width × height) of what resample(source, width, height, filter) gives, with
// the same samples, from only the source rows that part needs.
Picture resample(RowSource& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter, Window part);

// Row y of `picture` as 8-bit RGBA into `out` (width × 4 bytes): grey gives equal R, G and B, no
// alpha gives 255, 16-bit samples the nearest of v / 257, floats clamped to 0..1, times 255, rounded.
void row_to_rgba8(const Picture& picture, std::uint32_t y, std::uint8_t* out);

// The same for a row of `width` pixels in `layout` at `row`.
void row_to_rgba8(const std::byte* row, Layout layout, std::uint32_t width, std::uint8_t* out);

// The whole picture as 8-bit RGBA, by the same rule.
RgbaPicture to_rgba8(const Picture& picture);

}  // namespace quantara
