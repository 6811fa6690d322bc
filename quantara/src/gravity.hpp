// How the gravity's compass words place a span (the aspect crop, by crop_to_aspect), and where a
// picture fitted inside the target stands.
#pragma once

#include <cstdint>
#include <utility>

#include "picture.hpp"
#include "quantara/placement.hpp"

namespace quantara {

// Where a `size` long span stands inside a `room` long one (size <= room) for the start, middle or
// end of the room: 0, (room − size) / 2 rounded down, or room − size.
enum class Side : std::uint8_t { Start, Middle, End };
std::uint32_t place_span(std::uint32_t room, std::uint32_t size, Side side) noexcept;

// The sides a compass gravity keeps, across and down; Attention and Focus give the middle.
std::pair<Side, Side> gravity_sides(Gravity gravity) noexcept;

// Where a cw × ch picture stands when scaled to fit inside target_w × target_h with its aspect
// ratio kept: the largest size that fits (each side rounded to the nearest pixel, at least 1 when
// the picture has pixels), placed by the compass sides of `gravity` (the middle for Attention and
// Focus). A picture without pixels takes no room.
Window fit_window(std::uint32_t cw, std::uint32_t ch, std::uint32_t target_w, std::uint32_t target_h,
                  Gravity gravity) noexcept;

}  // namespace quantara
