// How a stored picture is turned to be seen upright, as the EXIF orientation values (also TIFF's
// orientation tag) number the ways: the one mapping from upright pixels to stored ones.
#pragma once

#include <cstdint>
#include <utility>

#include "quantara/window.hpp"

namespace quantara {

// The orientations: how the stored picture is turned to be seen upright.
inline constexpr std::uint8_t ORIENT_AS_STORED = 1;
inline constexpr std::uint8_t ORIENT_MIRROR_LEFT_RIGHT = 2;
inline constexpr std::uint8_t ORIENT_ROTATE_180 = 3;
inline constexpr std::uint8_t ORIENT_MIRROR_TOP_BOTTOM = 4;
inline constexpr std::uint8_t ORIENT_TRANSPOSE = 5;   // mirrored across the top-left to bottom-right diagonal
inline constexpr std::uint8_t ORIENT_ROTATE_CW = 6;   // 90 degrees clockwise
inline constexpr std::uint8_t ORIENT_TRANSVERSE = 7;  // mirrored across the other diagonal
inline constexpr std::uint8_t ORIENT_ROTATE_CCW = 8;  // 90 degrees counter-clockwise

// Whether an orientation swaps width and height.
constexpr bool swaps_axes(std::uint8_t orientation) noexcept { return orientation >= 5 && orientation <= 8; }

// Whether the upright picture's rows are the stored rows, top to bottom (as stored, or mirrored
// left to right), so that a decoder's rows can be turned as they come.
constexpr bool keeps_row_order(std::uint8_t orientation) noexcept {
    return orientation == ORIENT_AS_STORED || orientation == ORIENT_MIRROR_LEFT_RIGHT;
}

// The whole upright picture of a `width` × `height` stored picture turned by `orientation`.
constexpr Window upright_window(std::uint32_t width, std::uint32_t height, std::uint8_t orientation) noexcept {
    return swaps_axes(orientation) ? Window{0, 0, height, width} : Window{0, 0, width, height};
}

// The stored pixel that shows at (u, v) of the upright picture, for a stored picture of
// `width` × `height` turned by `orientation` (1 to 8).
constexpr std::pair<std::uint32_t, std::uint32_t> stored_pixel(std::uint32_t u, std::uint32_t v, std::uint8_t orientation,
                                                               std::uint32_t width, std::uint32_t height) noexcept {
    switch (orientation) {
        case ORIENT_MIRROR_LEFT_RIGHT: return {width - 1 - u, v};
        case ORIENT_ROTATE_180: return {width - 1 - u, height - 1 - v};
        case ORIENT_MIRROR_TOP_BOTTOM: return {u, height - 1 - v};
        case ORIENT_TRANSPOSE: return {v, u};
        case ORIENT_ROTATE_CW: return {v, height - 1 - u};
        case ORIENT_TRANSVERSE: return {width - 1 - v, height - 1 - u};
        case ORIENT_ROTATE_CCW: return {width - 1 - v, u};
        default: return {u, v};
    }
}

// The rectangle of a `width` × `height` stored picture that shows as `window` of the upright one.
constexpr Window stored_window(Window window, std::uint8_t orientation, std::uint32_t width, std::uint32_t height) noexcept {
    if (window.width == 0 || window.height == 0) return {};
    const auto [x0, y0] = stored_pixel(window.x, window.y, orientation, width, height);
    const auto [x1, y1] = stored_pixel(window.x + window.width - 1, window.y + window.height - 1, orientation, width, height);
    return {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, (x0 > x1 ? x0 - x1 : x1 - x0) + 1, (y0 > y1 ? y0 - y1 : y1 - y0) + 1};
}

}  // namespace quantara
