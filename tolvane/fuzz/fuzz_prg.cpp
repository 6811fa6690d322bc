// libFuzzer entry point for the ".prg" reader of tolvane map: any input is mapped or refused with a
// problem text, never crashes; every run lies inside the image, in order, without overlaps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "prg_map.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const std::uint32_t gap = size > 2 ? 1u + data[size - 1] % 32u : 16u;
    const auto result = tolvane::tool::map_prg(file, gap);
    if (const auto* map = std::get_if<tolvane::tool::PrgMap>(&result)) {
        std::uint64_t next = map->load_address;
        for (const auto& run : map->runs) {
            if (run.first < next || run.last < run.first ||
                run.last >= map->load_address + std::uint64_t{map->image_bytes}) {
                std::abort();
            }
            next = std::uint64_t{run.last} + 1;
        }
        (void)tolvane::tool::map_report(*map, gap);
    }
    return 0;
}
