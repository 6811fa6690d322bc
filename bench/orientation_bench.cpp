// Turning a large photo upright: the quarter turns (transposes) against a plain copy of the
// same picture, which is the least any turn can cost.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "orientation.hpp"
#include "picture.hpp"

namespace {

const quantara::Picture& large_photo() {
    static const quantara::Picture picture = [] {
        quantara::Picture p = quantara::Picture::allocate(6000, 4000, quantara::RGB8);
        for (std::uint32_t y = 0; y < p.height(); ++y) {
            auto* row = p.mutable_row<std::uint8_t>(y);
            for (std::size_t i = 0; i < p.row_samples(); ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
        }
        return p;
    }();
    return picture;
}

void BM_Copy6000x4000Rgb8(benchmark::State& state) {
    for (auto _ : state) {
        quantara::Picture result = large_photo().copy();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Copy6000x4000Rgb8)->Unit(benchmark::kMillisecond);

void BM_Orient6000x4000Rgb8(benchmark::State& state) {
    const auto orientation = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        quantara::Picture result = quantara::apply_orientation(large_photo(), orientation);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Orient6000x4000Rgb8)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
