// Resampling a picture to an exact size, with a Lanczos filter or to the nearest sample.
#pragma once

#include <cstdint>

#include "picture.hpp"
#include "row_source.hpp"

namespace quantara {

enum class ResampleFilter { Lanczos3, Nearest };

// The picture of `source` resampled to exactly width × height in its own layout, from only the
// rows it needs, up to the last row any output row uses (the caller finishes the source). Equal
// size gives the picture unchanged; an empty picture gives zero samples; a target without pixels
// gives an empty picture. Lanczos works in floats and rounds and clamps 8- and 16-bit results
// (floats are kept as computed, overshoot included); the results are the same on every processor.
// Throws std::bad_alloc when the memory cannot be obtained.
Picture resample(RowSource& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter);

// Only `part` (inside width × height) of what resample(source, width, height, filter) gives, with
// the same samples, from only the source rows that part needs.
Picture resample(RowSource& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter, Window part);

}  // namespace quantara
