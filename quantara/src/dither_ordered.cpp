// Ordered (pattern) dithering in linear light. Built with floating-point contraction off, so that
// every build gives the same indices.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "linear_light.hpp"
#include "dither_modes.hpp"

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
constexpr std::size_t CANDIDATES = 32;

// How far the colour a candidate is searched for may stray past black and full intensity, as in
// the linear diffusion.
constexpr float TARGET_MARGIN = 0.5f;

inline float clamp_target(float v) noexcept {
    return v < -TARGET_MARGIN ? -TARGET_MARGIN : (v > 1.0f + TARGET_MARGIN ? 1.0f + TARGET_MARGIN : v);
}

// Palette entries from darkest to brightest by linear-light luminance.
std::array<std::uint8_t, 16> luminance_order(const LinearLightTables& tables) {
    std::array<std::uint8_t, 16> order{};
    for (std::uint8_t k = 0; k < 16; ++k) order[k] = k;
    const auto& luminance = tables.palette_channels[3];
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return luminance[a] < luminance[b]; });
    return order;
}

// How many of a colour's candidates each entry is. The candidates are chosen one after another:
// each is the entry nearest to the colour plus the error that the candidates before it left, so
// that their mean approaches the colour.
using CandidateCounts = std::array<std::uint8_t, 16>;

// Candidates are counted for this many colours side by side: each colour's choices form a chain
// in which every search waits for the one before, and independent chains keep the processor busy.
constexpr std::size_t LANES = 4;

void count_candidates(const LinearLightTables& tables, const std::array<float, 3>* colours, std::uint32_t first,
                      CandidateCounts* counts) {
    float error[LANES][3] = {};
    for (std::size_t l = 0; l < LANES; ++l) counts[l] = {};
    for (std::size_t i = 0; i < CANDIDATES; ++i) {
        for (std::size_t l = 0; l < LANES; ++l) {
            const float target[3] = {clamp_target(colours[l][0] + error[l][0]),
                                     clamp_target(colours[l][1] + error[l][1]),
                                     clamp_target(colours[l][2] + error[l][2])};
            const std::uint8_t k = nearest_linear_entry(tables, target, first);
            ++counts[l][k];
            for (std::size_t c = 0; c < 3; ++c) error[l][c] += colours[l][c] - tables.palette[k][c];
        }
    }
}

// The candidate at `rank` (0 to CANDIDATES - 1) when the candidates are sorted by luminance.
std::uint8_t candidate_at(const CandidateCounts& counts, const std::array<std::uint8_t, 16>& order,
                          std::size_t rank) noexcept {
    std::size_t seen = 0;
    for (const std::uint8_t k : order) {
        seen += counts[k];
        if (rank < seen) return k;
    }
    return order[15];
}

}  // namespace

void dither_ordered(const RgbaPicture& picture, std::uint32_t first, const KeyMask& mask, IndexBuffer& indices,
                    const SearchObserver& observe) {
    const std::size_t width = picture.width;
    const std::size_t height = picture.height;
    const LinearLightTables& tables = linear_light_tables();
    const std::array<std::uint8_t, 16> order = luminance_order(tables);

    // Per row: the colours that need counting (an opaque pixel whose colour differs from the
    // opaque pixel before it; a run of one colour shares one count), then the counts, then the
    // indices. The lists are padded to whole groups of LANES.
    std::vector<std::array<float, 3>> colours(width + LANES);
    std::vector<CandidateCounts> counts(width + LANES);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + y * width * 4;
        const std::uint8_t* row_mask = mask.data() + y * width;
        std::size_t pending = 0;
        const std::uint8_t* previous = nullptr;
        for (std::size_t x = 0; x < width; ++x) {
            if (row_mask[x] != 0) continue;
            const std::uint8_t* p = row + x * 4;
            if (previous == nullptr || p[0] != previous[0] || p[1] != previous[1] || p[2] != previous[2]) {
                colours[pending++] = {tables.to_linear[p[0]], tables.to_linear[p[1]], tables.to_linear[p[2]]};
            }
            previous = p;
        }
        for (std::size_t i = pending; i % LANES != 0; ++i) colours[i] = colours[0];
        for (std::size_t i = 0; i < pending; i += LANES) {
            count_candidates(tables, &colours[i], first, &counts[i]);
        }
        std::size_t next = 0;
        previous = nullptr;
        for (std::size_t x = 0; x < width; ++x) {
            if (row_mask[x] != 0) continue;
            const std::uint8_t* p = row + x * 4;
            if (previous == nullptr || p[0] != previous[0] || p[1] != previous[1] || p[2] != previous[2]) ++next;
            previous = p;
            const std::size_t n = y * width + x;
            if (observe) observe(n, tables.to_linear[p[0]], tables.to_linear[p[1]], tables.to_linear[p[2]]);
            indices[n] = candidate_at(counts[next - 1], order, BAYER[y % 8][x % 8] * CANDIDATES / 64);
        }
    }
}

}  // namespace quantara
