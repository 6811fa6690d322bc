// Resampling a large photo to the default output size, the costliest step after decoding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "aspect.hpp"
#include "picture.hpp"
#include "resample.hpp"
#include "rgba8.hpp"
#include "orientation.hpp"
#include "upright_rows.hpp"

namespace {

using quantara::Layout;
using quantara::Picture;

// A picture with smooth gradients and some noise, like a photo as far as the filters care.
Picture photo_like(std::uint32_t width, std::uint32_t height, Layout layout) {
    Picture picture = Picture::allocate(width, height, layout);
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                state = state * 1664525u + 1013904223u;
                const std::uint32_t base = (x * (c + 1) / 24 + y * (3 - c) / 16) & 0xFF;
                row[x * layout.channels + c] = static_cast<std::uint8_t>((base + (state >> 28)) & 0xFF);
            }
        }
    }
    return picture;
}

const Picture& large_rgb8() {
    static const Picture picture = photo_like(6000, 4000, quantara::RGB8);
    return picture;
}

// The default conversion of a 6000 x 4000 photo: cut to 6000 x 2700, then down to 320 x 144.
void resample_to_default_size(benchmark::State& state, quantara::ResampleFilter filter) {
    const Picture cropped = large_rgb8().cut(quantara::crop_to_aspect(6000, 4000, 320, 144));
    for (auto _ : state) {
        quantara::UprightRows rows(cropped, quantara::ORIENT_AS_STORED, quantara::Window{0, 0, cropped.width(), cropped.height()});
        Picture result = quantara::resample(rows, 320, 144, filter);
        benchmark::DoNotOptimize(result);
    }
}

void BM_ResampleLanczos6000x4000To320x144(benchmark::State& state) {
    resample_to_default_size(state, quantara::ResampleFilter::Lanczos3);
}
BENCHMARK(BM_ResampleLanczos6000x4000To320x144)->Unit(benchmark::kMillisecond);

void BM_ResampleNearest6000x4000To320x144(benchmark::State& state) {
    resample_to_default_size(state, quantara::ResampleFilter::Nearest);
}
BENCHMARK(BM_ResampleNearest6000x4000To320x144)->Unit(benchmark::kMillisecond);

// The 8-bit RGBA reduction of the whole decoded picture, as the content scan runs it row by row.
void BM_RowToRgba8_6000x4000(benchmark::State& state) {
    const Picture& picture = large_rgb8();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * 4);
    for (auto _ : state) {
        for (std::uint32_t y = 0; y < picture.height(); ++y) {
            quantara::row_to_rgba8(picture.row<std::byte>(y), picture.layout(), picture.width(), row.data());
        }
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(BM_RowToRgba8_6000x4000)->Unit(benchmark::kMillisecond);

}  // namespace
