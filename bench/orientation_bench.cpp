// Reading a large photo upright, every row in blocks of eight as the resampler reads them: the
// turns (the quarter turns are transposes) against the picture as stored, which is the least any
// turn can cost, each row copied out once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include <cstring>
#include <vector>

#include "orientation.hpp"
#include "picture.hpp"
#include "upright_rows.hpp"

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

// Every row of the upright picture, read through UprightRows, copied into one row.
void read_upright(benchmark::State& state, std::uint8_t turn) {
    const quantara::Picture& photo = large_photo();
    const quantara::Window whole = quantara::upright_window(photo.width(), photo.height(), turn);
    std::vector<std::byte> row(std::size_t{whole.width} * 3);
    for (auto _ : state) {
        quantara::UprightRows rows(photo, turn, whole);
        for (std::uint32_t y = 0; y < whole.height; y += 8) {
            const std::uint32_t count = std::min<std::uint32_t>(8, whole.height - y);
            const quantara::RowBlock block = rows.rows(y, count);
            for (std::uint32_t k = 0; k < count; ++k) std::memcpy(row.data(), block.row(k), row.size());
        }
        benchmark::DoNotOptimize(row.data());
    }
}

void BM_Read6000x4000Rgb8AsStored(benchmark::State& state) { read_upright(state, quantara::ORIENT_AS_STORED); }
BENCHMARK(BM_Read6000x4000Rgb8AsStored)->Unit(benchmark::kMillisecond);

void BM_Read6000x4000Rgb8Turned(benchmark::State& state) { read_upright(state, static_cast<std::uint8_t>(state.range(0))); }
BENCHMARK(BM_Read6000x4000Rgb8Turned)->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
