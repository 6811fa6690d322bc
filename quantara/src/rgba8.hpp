// The reduction of a picture in any sample layout to 8-bit RGBA, as every stage that looks at
// colours (the trim, attention, the scaled picture) sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture.hpp"

namespace quantara {

// A row of `width` pixels in `layout` at `row` as 8-bit RGBA into `out` (width × 4 bytes): grey
// gives equal R, G and B, no alpha gives 255, 16-bit samples the nearest of v / 257, floats
// clamped to 0..1, times 255, rounded.
void row_to_rgba8(const std::byte* row, Layout layout, std::uint32_t width, std::uint8_t* out);

// The whole picture as 8-bit RGBA, by the same rule.
RgbaPicture to_rgba8(const Picture& picture);

}  // namespace quantara
