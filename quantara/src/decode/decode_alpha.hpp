// Straight colour from premultiplied (associated) alpha, for the decoders whose files say that
// their colour was multiplied by alpha: colour × full scale / alpha, rounded to nearest and capped
// at full scale for integers; a pixel of alpha 0 (or, in floats, not above 0) becomes black.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture.hpp"

namespace quantara {

inline std::uint8_t unpremultiply(std::uint8_t colour, std::uint8_t alpha) noexcept {
    if (alpha == 0) return 0;
    const unsigned value = (colour * 255u + alpha / 2u) / alpha;
    return static_cast<std::uint8_t>(value > 255u ? 255u : value);
}

inline std::uint16_t unpremultiply(std::uint16_t colour, std::uint16_t alpha) noexcept {
    if (alpha == 0) return 0;
    // At most 65535 × 65535 + 32767, which fits in 32 bits.
    const std::uint32_t value = (std::uint32_t{colour} * 65535u + alpha / 2u) / alpha;
    return static_cast<std::uint16_t>(value > 65535u ? 65535u : value);
}

inline float unpremultiply(float colour, float alpha) noexcept { return alpha > 0.0f ? colour / alpha : 0.0f; }

// `count` pixels of `channels` samples each (2: grey and alpha, 4: RGB and alpha), alpha last.
template <class T>
void unpremultiply_pixels(T* samples, std::size_t count, std::size_t channels) noexcept {
    for (std::size_t i = 0; i < count; ++i, samples += channels) {
        const T alpha = samples[channels - 1];
        for (std::size_t c = 0; c + 1 < channels; ++c) samples[c] = unpremultiply(samples[c], alpha);
    }
}

// One row of `width` pixels in `layout`, whose last channel is alpha.
inline void unpremultiply_row(std::byte* row, std::uint32_t width, Layout layout) noexcept {
    switch (layout.type) {
        case SampleType::U8: unpremultiply_pixels(reinterpret_cast<std::uint8_t*>(row), width, layout.channels); break;
        case SampleType::U16: unpremultiply_pixels(reinterpret_cast<std::uint16_t*>(row), width, layout.channels); break;
        case SampleType::F32: unpremultiply_pixels(reinterpret_cast<float*>(row), width, layout.channels); break;
    }
}

// Every pixel of a freshly decoded picture whose layout has alpha.
inline void unpremultiply_picture(Picture& picture) noexcept {
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        unpremultiply_row(picture.mutable_row<std::byte>(y), picture.width(), picture.layout());
    }
}

}  // namespace quantara
