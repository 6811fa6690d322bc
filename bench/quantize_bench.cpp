// Mapping a final picture of the default size to the palette, in each dither mode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "keying.hpp"
#include "picture.hpp"
#include "quantize.hpp"

namespace {

// Smooth colour gradients with a little noise, as a resampled photo looks.
quantara::RgbaPicture final_picture(std::uint32_t width, std::uint32_t height) {
    quantara::RgbaPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::uint32_t state = 99;
    std::uint8_t* p = picture.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x, p += 4) {
            // The unsigned product wraps modulo 2^32, and the fixed seed gives the same picture on
            // every run.
            state = state * 1664525u + 1013904223u;
            // The top three bits, 0 to 7, added alike to all three colour channels of the pixel.
            const std::uint32_t noise = state >> 29;
            p[0] = static_cast<std::uint8_t>((x * 255 / width + noise) & 0xFF);
            p[1] = static_cast<std::uint8_t>((y * 255 / height + noise) & 0xFF);
            // A diagonal gradient: at 320 × 144 it runs from 64 to 190 before noise, as 462 × 127
            // / 464 is 126.
            p[2] = static_cast<std::uint8_t>(((x + y) * 127 / (width + height) + 64 + noise) & 0xFF);
            p[3] = 255;
        }
    }
    return picture;
}

void quantize_default_size(benchmark::State& state, quantara::DitherMode dither_mode) {
    const quantara::RgbaPicture picture = final_picture(320, 144);
    // Picture and mask are made once, outside the timed loop, so their cost stays out of the
    // result. The mask uses the same key mode that is passed to quantize_picture.
    const quantara::KeyMask mask = quantara::compute_key_mask(picture, quantara::KeyMode::Alpha, 10);
    for (auto _ : state) {
        quantara::IndexBuffer indices = quantara::quantize_picture(picture, quantara::KeyMode::Alpha, mask, dither_mode);
        // Keeps the result observable, so the compiler cannot drop the call. The index buffer is
        // destroyed within each iteration, so its release is timed too.
        benchmark::DoNotOptimize(indices.data());
    }
}

// The baseline for the three dithered runs below: picture and mask are identical, so differences
// in time come from the mode.
void BM_Quantize320x144(benchmark::State& state) { quantize_default_size(state, quantara::DitherMode::None); }
BENCHMARK(BM_Quantize320x144)->Unit(benchmark::kMicrosecond);

// "-d": the classic diffusion.
void BM_Quantize320x144Dithered(benchmark::State& state) { quantize_default_size(state, quantara::DitherMode::Classic); }
BENCHMARK(BM_Quantize320x144Dithered)->Unit(benchmark::kMicrosecond);

void BM_Quantize320x144Linear(benchmark::State& state) { quantize_default_size(state, quantara::DitherMode::Linear); }
BENCHMARK(BM_Quantize320x144Linear)->Unit(benchmark::kMicrosecond);

void BM_Quantize320x144Ordered(benchmark::State& state) { quantize_default_size(state, quantara::DitherMode::Ordered); }
BENCHMARK(BM_Quantize320x144Ordered)->Unit(benchmark::kMicrosecond);

}  // namespace
