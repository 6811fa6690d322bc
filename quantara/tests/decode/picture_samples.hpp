// Test support: every sample of a picture, rows from the top, as one flat list.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.hpp"

namespace quantara::testing {

// T must be the picture's sample type (std::uint8_t, std::uint16_t or float).
template <class T = std::uint8_t>
std::vector<T> samples_of(const Picture& picture) {
    std::vector<T> all;
    all.reserve(picture.row_samples() * picture.height());
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        const T* row = picture.row<T>(y);
        all.insert(all.end(), row, row + picture.row_samples());
    }
    return all;
}

}  // namespace quantara::testing
