// Built with floating-point contraction off: every error share is one single-precision multiply
// and one single-precision add, never a fused multiply-add.
#include "quantize.hpp"

#include <cassert>

namespace quantara {
namespace {

// The integer a working value is searched as: clamped to 0..255, the fraction dropped.
inline std::int32_t search_value(float v) noexcept {
    if (v > 255.0f) return 255;
    if (v < 0.0f) return 0;
    return static_cast<std::int32_t>(v);
}

// Adds error × weight to one neighbour's working colour: the product is rounded to single
// precision on its own before the sum.
inline void add_share(float* target, const float (&error)[3], float weight) noexcept {
    for (int c = 0; c < 3; ++c) {
        const float share = error[c] * weight;
        target[c] = target[c] + share;
    }
}

}  // namespace

std::uint8_t nearest_palette_index(std::int32_t r, std::int32_t g, std::int32_t b, std::uint32_t first) noexcept {
    std::int32_t best_distance = 2147483647;
    std::uint32_t best = first;
    for (std::uint32_t i = first; i < PALETTE.size(); ++i) {
        const std::int32_t dr = r - PALETTE[i].r;
        const std::int32_t dg = g - PALETTE[i].g;
        const std::int32_t db = b - PALETTE[i].b;
        const std::int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

WorkBuffer fill_work_buffer(const RgbaPicture& picture) {
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    assert(picture.pixels.size() == count * 4);
    WorkBuffer work(count * 3);
    const std::uint8_t* p = picture.pixels.data();
    float* w = work.data();
    for (std::size_t n = 0; n < count; ++n, p += 4, w += 3) {
        w[0] = p[0];
        w[1] = p[1];
        w[2] = p[2];
    }
    return work;
}

IndexBuffer quantize_work_buffer(WorkBuffer& work, std::uint32_t width, std::uint32_t height, const KeyMask& mask,
                                 std::uint32_t first, bool dither) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    assert(work.size() == count * 3 && mask.size() == count);
    IndexBuffer indices(count, 0);
    const std::size_t w = width;
    for (std::size_t y = 0; y < height; ++y) {
        const bool has_below = y + 1 < height;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t n = y * w + x;
            if (mask[n] != 0) continue;
            float* colour = work.data() + n * 3;
            const std::uint8_t k =
                nearest_palette_index(search_value(colour[0]), search_value(colour[1]), search_value(colour[2]), first);
            indices[n] = k;
            if (!dither) continue;
            const float error[3] = {colour[0] - static_cast<float>(PALETTE[k].r),
                                    colour[1] - static_cast<float>(PALETTE[k].g),
                                    colour[2] - static_cast<float>(PALETTE[k].b)};
            const bool has_right = x + 1 < w;
            if (has_right && mask[n + 1] == 0) add_share(colour + 3, error, 0.4375f);
            if (!has_below) continue;
            const std::size_t below = n + w;
            if (x > 0 && mask[below - 1] == 0) add_share(work.data() + (below - 1) * 3, error, 0.1875f);
            if (mask[below] == 0) add_share(work.data() + below * 3, error, 0.3125f);
            if (has_right && mask[below + 1] == 0) add_share(work.data() + (below + 1) * 3, error, 0.0625f);
        }
    }
    return indices;
}

IndexBuffer quantize_picture(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask, bool dither) {
    WorkBuffer work = fill_work_buffer(picture);
    return quantize_work_buffer(work, picture.width, picture.height, mask, mode == KeyMode::Black ? 1 : 0, dither);
}

}  // namespace quantara
