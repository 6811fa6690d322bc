// Content-aware placement of the crop window.
#pragma once

#include <cstdint>

#include "picture.hpp"

namespace quantara {

struct WindowPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// Where a window_w × window_h window (no larger than the picture) should stand in `picture` so that
// it holds what draws the eye.
WindowPosition attention_position(const Picture& picture, std::uint32_t window_w, std::uint32_t window_h);

}  // namespace quantara
