// Placing the crop window on a large photo, and the tone controls on a final picture of the
// default size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "attention.hpp"
#include "picture.hpp"
#include "orientation.hpp"
#include "upright_rows.hpp"
#include "tone.hpp"

namespace {

using quantara::Picture;

// A 6000 x 4000 RGB picture: soft light and dark bands with grain, and a busy, warm subject in
// the upper third, so that the window has somewhere to go.
const Picture& large_scene() {
    static const Picture picture = [] {
        constexpr std::uint32_t width = 6000;
        constexpr std::uint32_t height = 4000;
        Picture scene = Picture::allocate(width, height, quantara::RGB8);
        std::uint32_t state = 2024;
        for (std::uint32_t y = 0; y < height; ++y) {
            auto* row = scene.mutable_row<std::uint8_t>(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                state = state * 22695477u + 1u;
                const std::uint32_t grain = state >> 29;
                const bool subject = x >= 3500 && x < 4300 && y >= 300 && y < 1100;
                const std::uint32_t band = ((x / 40 + y / 25) & 0x3F) + 60;
                std::uint8_t* p = row + std::size_t{x} * 3;
                if (subject) {
                    const bool dark = ((x / 6) ^ (y / 6)) & 1;
                    p[0] = static_cast<std::uint8_t>(dark ? 40 : 225);
                    p[1] = static_cast<std::uint8_t>(dark ? 30 : 170);
                    p[2] = static_cast<std::uint8_t>(dark ? 25 : 140);
                } else {
                    p[0] = static_cast<std::uint8_t>(band + grain);
                    p[1] = static_cast<std::uint8_t>(band + 20 + grain);
                    p[2] = static_cast<std::uint8_t>(band + 40 + grain);
                }
            }
        }
        return scene;
    }();
    return picture;
}

// The default conversion's window on a 6000 x 4000 photo: the full width, 2700 rows.
void BM_AttentionPosition6000x4000(benchmark::State& state) {
    const Picture& picture = large_scene();
    for (auto _ : state) {
        quantara::UprightRows rows(picture, quantara::ORIENT_AS_STORED, quantara::Window{0, 0, picture.width(), picture.height()});
        quantara::WindowPosition position = quantara::attention_position(rows, 6000, 2700);
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_AttentionPosition6000x4000)->Unit(benchmark::kMillisecond);

quantara::RgbaPicture final_size_picture() {
    quantara::RgbaPicture picture{320, 144, std::vector<std::uint8_t>(320 * 144 * 4)};
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        const std::size_t pixel = i / 4;
        picture.pixels[i] = static_cast<std::uint8_t>(pixel * 7);
        picture.pixels[i + 1] = static_cast<std::uint8_t>(pixel / 320 + pixel % 97);
        picture.pixels[i + 2] = static_cast<std::uint8_t>(pixel * 13 / 11);
        picture.pixels[i + 3] = 255;
    }
    return picture;
}

void tone_default_size(benchmark::State& state, const quantara::ToneSettings& tone) {
    const quantara::RgbaPicture original = final_size_picture();
    quantara::RgbaPicture picture = original;
    for (auto _ : state) {
        // The copy (180 KiB) costs a few microseconds.
        std::copy(original.pixels.begin(), original.pixels.end(), picture.pixels.begin());
        quantara::apply_tone(picture, tone);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

// All four controls: the per-pixel HSL step.
void BM_Tone320x144(benchmark::State& state) { tone_default_size(state, {110, 120, 130, 1.2}); }
BENCHMARK(BM_Tone320x144)->Unit(benchmark::kMicrosecond);

// Gamma and contrast alone: one table.
void BM_Tone320x144GammaContrast(benchmark::State& state) { tone_default_size(state, {100, 120, 100, 1.2}); }
BENCHMARK(BM_Tone320x144GammaContrast)->Unit(benchmark::kMicrosecond);

}  // namespace
