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

// Every byte of a picture's samples, rows from the top, whatever their type.
inline std::vector<std::uint8_t> bytes_of(const Picture& picture) {
    std::vector<std::uint8_t> all;
    const std::size_t row_bytes = picture.row_samples() * picture.layout().sample_bytes();
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        const auto* row = picture.row<std::uint8_t>(y);
        all.insert(all.end(), row, row + row_bytes);
    }
    return all;
}

}  // namespace quantara::testing
