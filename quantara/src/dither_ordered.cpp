// Ordered (pattern) dithering in linear light. Built with floating-point contraction off, so that
// every build gives the same indices.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>

#include "linear_light.hpp"
#include "quantize.hpp"

namespace quantara {
namespace {

// The 8x8 Bayer threshold matrix: every value 0 to 63 once, neighbours far apart in value.
constexpr std::array<std::array<std::uint8_t, 8>, 8> BAYER = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Candidates per pixel: a power of two that divides the 64 threshold levels.
constexpr std::size_t CANDIDATES = 16;

// Palette entries from darkest to brightest by linear-light luminance.
std::array<std::uint8_t, 16> luminance_order(const LinearLightTables& tables) {
    std::array<std::uint8_t, 16> order{};
    std::array<float, 16> luminance{};
    for (std::uint8_t k = 0; k < 16; ++k) {
        order[k] = k;
        const auto& c = tables.palette[k];
        luminance[k] = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return luminance[a] < luminance[b]; });
    return order;
}

// The candidate list of one colour, sorted by luminance: each candidate is the entry nearest to
// the colour plus the error that the candidates before it left, so that their mean approaches
// the colour.
struct CandidateList {
    std::array<std::uint8_t, CANDIDATES> entries;
};

CandidateList candidates_for(const LinearLightTables& tables, const std::array<std::uint8_t, 16>& order,
                             const float (&colour)[3], std::uint32_t first) {
    std::array<std::uint8_t, 16> count{};
    float error[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < CANDIDATES; ++i) {
        const float target[3] = {clamp_unit(colour[0] + error[0]), clamp_unit(colour[1] + error[1]),
                                 clamp_unit(colour[2] + error[2])};
        const std::uint8_t k = nearest_palette_index(encode_linear(tables, target[0]),
                                                     encode_linear(tables, target[1]),
                                                     encode_linear(tables, target[2]), first);
        ++count[k];
        for (int c = 0; c < 3; ++c) error[c] += colour[c] - tables.palette[k][static_cast<std::size_t>(c)];
    }
    CandidateList list{};
    std::size_t i = 0;
    for (const std::uint8_t k : order) {
        for (std::uint8_t j = 0; j < count[k]; ++j) list.entries[i++] = k;
    }
    return list;
}

}  // namespace

IndexBuffer quantize_ordered(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask,
                             const SearchObserver& observe) {
    const std::size_t width = picture.width;
    const std::size_t height = picture.height;
    assert(picture.pixels.size() == width * height * 4 && mask.size() == width * height);
    IndexBuffer indices(width * height, 0);
    if (indices.empty()) return indices;
    const std::uint32_t first = mode == KeyMode::Black ? 1 : 0;
    const LinearLightTables& tables = linear_light_tables();
    const std::array<std::uint8_t, 16> order = luminance_order(tables);

    // Neighbouring pixels often share a colour: the last colour's list is kept.
    std::uint32_t last_rgb = 0xFFFFFFFFu;
    CandidateList list{};
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* p = picture.pixels.data() + y * width * 4;
        for (std::size_t x = 0; x < width; ++x, p += 4) {
            const std::size_t n = y * width + x;
            if (mask[n] != 0) continue;
            const float colour[3] = {tables.to_linear[p[0]], tables.to_linear[p[1]], tables.to_linear[p[2]]};
            if (observe) observe(n, colour[0], colour[1], colour[2]);
            const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
            if (rgb != last_rgb) {
                list = candidates_for(tables, order, colour, first);
                last_rgb = rgb;
            }
            indices[n] = list.entries[BAYER[y % 8][x % 8] * CANDIDATES / 64];
        }
    }
    return indices;
}

}  // namespace quantara
