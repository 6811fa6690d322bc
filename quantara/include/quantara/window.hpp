// The rectangle of pixels that the options and the stages of a conversion speak of.
#pragma once

#include <cstdint>

namespace quantara {

// A rectangle of pixels: x and y of its top-left corner, its width and height. Every rectangle of
// a picture is one: an explicit crop, what trimming keeps, the aspect crop, a GIF frame's place.
struct Window {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

}  // namespace quantara
