// Keying: which pixels are background. Before scaling it finds the rectangle that trimming keeps
// of the part of the upright picture a conversion works in; after scaling it marks the
// see-through pixels of the final picture.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quantara/key_mode.hpp"
#include "picture.hpp"
#include "row_source.hpp"

namespace quantara {

// One byte per pixel of the final picture, row-major: 1 = transparent, 0 = opaque.
using KeyMask = std::vector<std::uint8_t>;

// Inclusive pixel coordinates of the content.
struct ContentBox {
    std::uint32_t min_x = 0;
    std::uint32_t max_x = 0;
    std::uint32_t min_y = 0;
    std::uint32_t max_y = 0;
    friend bool operator==(const ContentBox&, const ContentBox&) = default;
};

// Whether a pixel counts as content when trimming; `mode` is not None. Under Black and White only
// the colour counts, under Alpha only the alpha.
constexpr bool is_content_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, KeyMode mode,
                                std::uint8_t threshold) noexcept {
    switch (mode) {
        case KeyMode::Black: return r > threshold || g > threshold || b > threshold;
        case KeyMode::White: {
            const auto limit = static_cast<std::uint8_t>(255 - threshold);
            return r < limit || g < limit || b < limit;
        }
        case KeyMode::Alpha: return a >= 128;
        case KeyMode::None: break;
    }
    return true;
}

// Whether a pixel of the final picture is see-through: a low alpha, or under Black and White
// keying a colour within the threshold of the key colour. Never under None.
constexpr bool is_key_transparent(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, KeyMode mode,
                                  std::uint8_t threshold) noexcept {
    if (mode == KeyMode::None) return false;
    if (a < 128) return true;
    if (mode == KeyMode::Alpha) return false;
    return !is_content_pixel(r, g, b, a, mode, threshold);
}

// The box around every content pixel of `rows` (read once, top to bottom, as 8-bit RGBA), or none
// when there is none: only the box is kept, never the picture.
std::optional<ContentBox> find_content_box(RowSource& rows, KeyMode mode, std::uint8_t threshold);

// The rectangle kept by trimming: the box widened by a margin of 1/50 of its span (at least 1
// pixel) on each side, clipped to the picture.
Window trim_rectangle(const ContentBox& box, std::uint32_t width, std::uint32_t height) noexcept;

// The rectangle that trimming keeps of the picture of `rows`: trim_rectangle of its content box,
// or all of it when it has no content. `mode` is not None.
Window trim_to_content(RowSource& rows, KeyMode mode, std::uint8_t threshold);

// The mask of the final picture.
KeyMask compute_key_mask(const RgbaPicture& picture, KeyMode mode, std::uint8_t threshold);

}  // namespace quantara
