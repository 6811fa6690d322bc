/*
 * Turns rows of 8-bit, 16-bit or float samples into 8-bit RGBA. The sample type is resolved first
 * and the channel count second, so the pixel loop is compiled for both and tests neither as it
 * runs. Whole pictures take the same path row by row into tightly packed output, and nothing is
 * kept between calls.
 */
#include "rgba8.hpp"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace quantara {
namespace {

std::uint8_t to_u8(std::uint8_t v) { return v; }
// The nearest of v / 257; 257 is odd, so no value lies halfway.
std::uint8_t to_u8(std::uint16_t v) { return static_cast<std::uint8_t>((v + 128u) / 257u); }
std::uint8_t to_u8(float v) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= 1.0f) return 255;
    // v is below 1 here, so the sum is at most 255.5 and the cast, which truncates, cannot pass
    // 255; 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

template <class T, int C>
void row_to_rgba8(const T* in, std::uint8_t* out, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const T* p = in + x * C;
        std::uint8_t* q = out + x * 4;
        if constexpr (C <= 2) {
            q[0] = q[1] = q[2] = to_u8(p[0]);
        } else {
            q[0] = to_u8(p[0]);
            q[1] = to_u8(p[1]);
            q[2] = to_u8(p[2]);
        }
        // With two or four channels the last one is alpha.
        q[3] = (C == 2 || C == 4) ? to_u8(p[C - 1]) : 255;
    }
}

// 8-bit RGB, four pixels at a time: three 32-bit words in, four out.
void rgb8_to_rgba8(const std::uint8_t* in, std::uint8_t* out, std::size_t width) {
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint32_t OPAQUE = 0xFF000000u;
        for (; x + 4 <= width; x += 4) {
            std::uint32_t word[3];
            std::memcpy(word, in + x * 3, sizeof word);
            // In memory the words hold R0 G0 B0 R1, G1 B1 R2 G2 and B2 R3 G3 B3. Pixel 1 takes R1
            // from the top of word 0 and G1 B1 from word 1; the R2 that lands in its alpha byte is
            // overwritten by the OR with 255.
            const std::uint32_t pixels[4] = {word[0] | OPAQUE, (word[0] >> 24) | (word[1] << 8) | OPAQUE,
                                             (word[1] >> 16) | (word[2] << 16) | OPAQUE, (word[2] >> 8) | OPAQUE};
            std::memcpy(out + x * 4, pixels, sizeof pixels);
        }
    }
    // The remaining 0 to 3 pixels, or the whole row on a big-endian machine: a width of 10 leaves
    // 2 here.
    row_to_rgba8<std::uint8_t, 3>(in + x * 3, out + x * 4, width - x);
}

template <class T>
void row_to_rgba8(const T* in, int channels, std::uint8_t* out, std::size_t width) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (channels == 3) return rgb8_to_rgba8(in, out, width);
        // Already RGBA, so the bytes are copied as they are.
        if (channels == 4) return static_cast<void>(std::memcpy(out, in, width * 4));
    }
    switch (channels) {
        case 1: row_to_rgba8<T, 1>(in, out, width); break;
        case 2: row_to_rgba8<T, 2>(in, out, width); break;
        case 3: row_to_rgba8<T, 3>(in, out, width); break;
        default: row_to_rgba8<T, 4>(in, out, width); break;
    }
}

}  // namespace

void row_to_rgba8(const std::byte* row, Layout layout, std::uint32_t width, std::uint8_t* out) {
    const int channels = layout.channels;
    switch (layout.type) {
        case SampleType::U8: row_to_rgba8(reinterpret_cast<const std::uint8_t*>(row), channels, out, width); break;
        case SampleType::U16: row_to_rgba8(reinterpret_cast<const std::uint16_t*>(row), channels, out, width); break;
        case SampleType::F32: row_to_rgba8(reinterpret_cast<const float*>(row), channels, out, width); break;
    }
}

RgbaPicture to_rgba8(const Picture& picture) {
    RgbaPicture result;
    result.width = picture.width();
    result.height = picture.height();
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width()) * 4;
    result.pixels.resize(row_bytes * picture.height());
    if (row_bytes == 0) return result;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        row_to_rgba8(picture.row<std::byte>(y), picture.layout(), picture.width(), result.pixels.data() + y * row_bytes);
    }
    return result;
}

}  // namespace quantara
