// The page's view of the source picture: the upright picture made small enough to draw, as a PNG.
#pragma once

#include <cstdint>
#include <string>

#include "picture.hpp"

namespace tolvane::tool {

// The source picture the page draws is at most this many pixels on its long side.
inline constexpr std::uint32_t STUDIO_DISPLAY_SIZE = 1600;

// The scale of the view of a width × height upright picture: 1, or less for a picture larger than
// the view.
double source_view_scale(std::uint32_t width, std::uint32_t height) noexcept;

// The view of the upright picture of `stored`, turned by `turn`, as a PNG: at most
// STUDIO_DISPLAY_SIZE pixels on its long side, see-through parts over a checkerboard.
std::string source_view_png(const quantara::Picture& stored, std::uint8_t turn);

}  // namespace tolvane::tool
