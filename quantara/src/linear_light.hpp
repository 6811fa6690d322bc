// The sRGB transfer curve as a table from 8-bit sRGB values to linear light, and the palette in
// linear light. Linear values run from 0 (black) to 1 (full intensity).
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quantara {

// The tables that the linear-light dither modes work from.
struct LinearLightTables {
    std::array<float, 256> to_linear;                       // 8-bit sRGB code to linear light
    std::array<std::array<float, 3>, 16> palette;           // PALETTE in linear light
    std::array<std::array<float, 16>, 4> palette_channels;  // the same, one row per channel, and luminance
};

// The tables, built on first use.
const LinearLightTables& linear_light_tables();

// Weights of R, G and B in the luminance of a linear-light colour.
inline constexpr float LUMINANCE_R = 0.2126f;
inline constexpr float LUMINANCE_G = 0.7152f;
inline constexpr float LUMINANCE_B = 0.0722f;

// The luminance of a linear-light colour.
inline float luminance(const float (&colour)[3]) noexcept {
    return (LUMINANCE_R * colour[0] + LUMINANCE_G * colour[1]) + LUMINANCE_B * colour[2];
}

// The palette entry from `first` (0 or 1) to 15 nearest to a linear-light colour; the lowest
// index wins a tie. The colour may lie outside 0..1. The distance is the squared difference in
// linear light plus the squared difference in luminance: of two entries equally far off, the one
// nearer in brightness wins, as the eye sees a dither's brightness noise before its colour noise.
inline std::uint8_t nearest_linear_entry(const LinearLightTables& tables, const float (&colour)[3],
                                         std::uint32_t first) noexcept {
#if defined(__SSE2__)
    // Four entries a register: the same products and sums as below, then the lowest index of the
    // smallest distance from a bit mask.
    const __m128 r = _mm_set1_ps(colour[0]);
    const __m128 g = _mm_set1_ps(colour[1]);
    const __m128 b = _mm_set1_ps(colour[2]);
    const __m128 l = _mm_set1_ps(luminance(colour));
    __m128 distance[4];
    for (std::size_t q = 0; q < 4; ++q) {
        const __m128 dr = _mm_sub_ps(r, _mm_loadu_ps(tables.palette_channels[0].data() + q * 4));
        const __m128 dg = _mm_sub_ps(g, _mm_loadu_ps(tables.palette_channels[1].data() + q * 4));
        const __m128 db = _mm_sub_ps(b, _mm_loadu_ps(tables.palette_channels[2].data() + q * 4));
        const __m128 dl = _mm_sub_ps(l, _mm_loadu_ps(tables.palette_channels[3].data() + q * 4));
        distance[q] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db)),
                                 _mm_mul_ps(dl, dl));
    }
    if (first == 1) distance[0] = _mm_move_ss(distance[0], _mm_set1_ps(HUGE_VALF));
    __m128 smallest = _mm_min_ps(_mm_min_ps(distance[0], distance[1]), _mm_min_ps(distance[2], distance[3]));
    smallest = _mm_min_ps(smallest, _mm_shuffle_ps(smallest, smallest, _MM_SHUFFLE(1, 0, 3, 2)));
    smallest = _mm_min_ps(smallest, _mm_shuffle_ps(smallest, smallest, _MM_SHUFFLE(2, 3, 0, 1)));
    unsigned mask = 0;
    for (unsigned q = 0; q < 4; ++q) {
        mask |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(distance[q], smallest))) << (q * 4);
    }
    return static_cast<std::uint8_t>(std::countr_zero(mask));
#else
    const float l = luminance(colour);
    std::array<float, 16> distance;
    for (std::size_t i = 0; i < 16; ++i) {
        const float dr = colour[0] - tables.palette_channels[0][i];
        const float dg = colour[1] - tables.palette_channels[1][i];
        const float db = colour[2] - tables.palette_channels[2][i];
        const float dl = l - tables.palette_channels[3][i];
        distance[i] = ((dr * dr + dg * dg) + db * db) + dl * dl;
    }
    std::uint32_t best = first;
    for (std::uint32_t i = first + 1; i < 16; ++i) {
        if (distance[i] < distance[best]) best = i;
    }
    return static_cast<std::uint8_t>(best);
#endif
}

}  // namespace quantara
