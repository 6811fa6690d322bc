// Floyd-Steinberg error diffusion in linear light, serpentine. Built with floating-point
// contraction off, like the classic diffusion, so that every build gives the same indices.
#include <cstddef>
#include <utility>
#include <vector>

#include "linear_light.hpp"
#include "dither_modes.hpp"

namespace quantara {
namespace {

// Row y of the picture in linear light, three floats a pixel.
void load_linear_row(const LinearLightTables& tables, const RgbaPicture& picture, std::size_t y, float* row) noexcept {
    const std::uint8_t* p = picture.pixels.data() + y * picture.width * 4;
    for (std::size_t x = 0; x < picture.width; ++x, p += 4, row += 3) {
        row[0] = tables.to_linear[p[0]];
        row[1] = tables.to_linear[p[1]];
        row[2] = tables.to_linear[p[2]];
    }
}

// How far a working colour may stray past black and full intensity: far enough to carry the
// deficit that a dark or saturated area needs to reach its colour on average, near enough that
// no error builds up into a streak beside a strong edge.
constexpr float WORKING_MARGIN = 0.5f;

inline float clamp_working(float v) noexcept {
    return v < -WORKING_MARGIN ? -WORKING_MARGIN : (v > 1.0f + WORKING_MARGIN ? 1.0f + WORKING_MARGIN : v);
}

inline void add_share(float* target, const float (&error)[3], float weight) noexcept {
    for (int c = 0; c < 3; ++c) target[c] += error[c] * weight;
}

}  // namespace

void dither_linear(const RgbaPicture& picture, std::uint32_t first, const KeyMask& mask, IndexBuffer& indices,
                   const SearchObserver& observe) {
    const std::size_t width = picture.width;
    const std::size_t height = picture.height;
    const LinearLightTables& tables = linear_light_tables();

    // The row being scanned and the row below, which collects shares.
    std::vector<float> working(width * 6);
    float* current = working.data();
    float* below = working.data() + width * 3;
    load_linear_row(tables, picture, 0, current);
    for (std::size_t y = 0; y < height; ++y) {
        const bool has_below = y + 1 < height;
        if (has_below) load_linear_row(tables, picture, y + 1, below);
        // Even rows run left to right, odd rows right to left; "ahead" is the scan's direction.
        const bool forward = y % 2 == 0;
        for (std::size_t step = 0; step < width; ++step) {
            const std::size_t x = forward ? step : width - 1 - step;
            const std::size_t n = y * width + x;
            if (mask[n] != 0) continue;
            float* colour = current + x * 3;
            const float clamped[3] = {clamp_working(colour[0]), clamp_working(colour[1]), clamp_working(colour[2])};
            if (observe) observe(n, clamped[0], clamped[1], clamped[2]);
            const std::uint8_t k = nearest_linear_entry(tables, clamped, first);
            indices[n] = k;
            const auto& chosen = tables.palette[k];
            const float error[3] = {clamped[0] - chosen[0], clamped[1] - chosen[1], clamped[2] - chosen[2]};
            const bool has_ahead = step + 1 < width;
            const bool has_behind = step > 0;
            const std::size_t ahead = forward ? x + 1 : x - 1;
            const std::size_t behind = forward ? x - 1 : x + 1;
            if (has_ahead && mask[y * width + ahead] == 0) add_share(current + ahead * 3, error, 0.4375f);
            if (!has_below) continue;
            const std::size_t row_below = (y + 1) * width;
            if (has_behind && mask[row_below + behind] == 0) add_share(below + behind * 3, error, 0.1875f);
            if (mask[row_below + x] == 0) add_share(below + x * 3, error, 0.3125f);
            if (has_ahead && mask[row_below + ahead] == 0) add_share(below + ahead * 3, error, 0.0625f);
        }
        std::swap(current, below);
    }
}

}  // namespace quantara
