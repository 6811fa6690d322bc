#include "attention.hpp"

namespace quantara {

WindowPosition attention_position(const Picture& picture, std::uint32_t window_w, std::uint32_t window_h) {
    return {(picture.width() - window_w) / 2, (picture.height() - window_h) / 2};
}

}  // namespace quantara
