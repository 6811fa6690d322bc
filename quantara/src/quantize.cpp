// Built with floating-point contraction off: every error share is one single-precision multiply
// and one single-precision add, never a fused multiply-add.
#include "quantize.hpp"

#include <cassert>
#include <utility>
#include <vector>

#include "dither_modes.hpp"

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

namespace {

// The palette's channels as separate rows, so that the 16 distances are computed side by side.
struct PaletteChannels {
    std::array<std::int32_t, 16> r, g, b;
};

constexpr PaletteChannels palette_channels() {
    PaletteChannels channels{};
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        channels.r[i] = PALETTE[i].r;
        channels.g[i] = PALETTE[i].g;
        channels.b[i] = PALETTE[i].b;
    }
    return channels;
}

constexpr PaletteChannels PALETTE_CHANNELS = palette_channels();

}  // namespace

std::uint8_t nearest_palette_index(std::int32_t r, std::int32_t g, std::int32_t b, std::uint32_t first) noexcept {
    std::array<std::int32_t, 16> distance;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::int32_t dr = r - PALETTE_CHANNELS.r[i];
        const std::int32_t dg = g - PALETTE_CHANNELS.g[i];
        const std::int32_t db = b - PALETTE_CHANNELS.b[i];
        distance[i] = dr * dr + dg * dg + db * db;
    }
    // The first entry strictly nearer than every entry before it: of equal distances the lowest
    // index wins.
    std::int32_t best_distance = 2147483647;
    std::uint32_t best = first;
    for (std::uint32_t i = first; i < 16; ++i) {
        if (distance[i] < best_distance) {
            best_distance = distance[i];
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

namespace {

// Row y of the picture's R, G and B as floats.
void load_working_row(const RgbaPicture& picture, std::size_t y, float* row) noexcept {
    const std::uint8_t* p = picture.pixels.data() + y * picture.width * 4;
    for (std::size_t x = 0; x < picture.width; ++x, p += 4, row += 3) {
        row[0] = p[0];
        row[1] = p[1];
        row[2] = p[2];
    }
}

}  // namespace

IndexBuffer quantize_picture(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask, bool dither,
                             const SearchObserver& observe) {
    const std::size_t width = picture.width;
    const std::size_t height = picture.height;
    assert(picture.pixels.size() == width * height * 4 && mask.size() == width * height);
    IndexBuffer indices(width * height, 0);
    if (indices.empty()) return indices;
    const std::uint32_t first = mode == KeyMode::Black ? 1 : 0;

    std::vector<float> working(width * 6);
    float* current = working.data();
    float* below = working.data() + width * 3;
    load_working_row(picture, 0, current);
    for (std::size_t y = 0; y < height; ++y) {
        const bool has_below = y + 1 < height;
        if (has_below) load_working_row(picture, y + 1, below);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t n = y * width + x;
            if (mask[n] != 0) continue;
            float* colour = current + x * 3;
            if (observe) observe(n, colour[0], colour[1], colour[2]);
            const std::uint8_t k =
                nearest_palette_index(search_value(colour[0]), search_value(colour[1]), search_value(colour[2]), first);
            indices[n] = k;
            if (!dither) continue;
            const float error[3] = {colour[0] - static_cast<float>(PALETTE[k].r),
                                    colour[1] - static_cast<float>(PALETTE[k].g),
                                    colour[2] - static_cast<float>(PALETTE[k].b)};
            const bool has_right = x + 1 < width;
            if (has_right && mask[n + 1] == 0) add_share(colour + 3, error, 0.4375f);
            if (!has_below) continue;
            const std::size_t n_below = n + width;
            if (x > 0 && mask[n_below - 1] == 0) add_share(below + (x - 1) * 3, error, 0.1875f);
            if (mask[n_below] == 0) add_share(below + x * 3, error, 0.3125f);
            if (has_right && mask[n_below + 1] == 0) add_share(below + (x + 1) * 3, error, 0.0625f);
        }
        std::swap(current, below);
    }
    return indices;
}

IndexBuffer quantize_picture(const RgbaPicture& picture, KeyMode mode, const KeyMask& mask, DitherMode dither_mode,
                             const SearchObserver& observe) {
    if (dither_mode == DitherMode::None || dither_mode == DitherMode::Classic) {
        return quantize_picture(picture, mode, mask, dither_mode == DitherMode::Classic, observe);
    }
    assert(picture.pixels.size() == std::size_t{picture.width} * picture.height * 4 &&
           mask.size() == picture.pixels.size() / 4);
    IndexBuffer indices(mask.size(), 0);
    if (indices.empty()) return indices;
    const std::uint32_t first = mode == KeyMode::Black ? 1 : 0;
    if (dither_mode == DitherMode::Linear) {
        dither_linear(picture, first, mask, indices, observe);
    } else {
        dither_ordered(picture, first, mask, indices, observe);
    }
    return indices;
}

}  // namespace quantara
