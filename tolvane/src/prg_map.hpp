// tolvane map: where the bytes of a ".prg" load file lie in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "command_line.hpp"

namespace tolvane::tool {

// A stretch of the image that starts and ends with a non-zero byte and holds no stretch of `gap`
// or more zero bytes: addresses `first` to `last`, both included.
struct ByteRun {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    friend bool operator==(const ByteRun&, const ByteRun&) = default;
};

struct PrgMap {
    std::uint16_t load_address = 0;
    std::size_t image_bytes = 0;  // the file's length without its load address
    std::vector<ByteRun> runs;
};

// The map of a whole ".prg" file, or what is wrong with it: shorter than its load address, or an
// image that runs past $FFFF. `gap` is at least 1 (every zero byte splits runs).
std::variant<PrgMap, std::string> map_prg(std::span<const std::uint8_t> file, std::uint32_t gap);

// The report: load address, last address and size, then one line per run.
std::vector<std::string> map_report(const PrgMap& map, std::uint32_t gap);

// Prints the report. Throws tolvane::Failure when the file is not a valid ".prg" file (status 2)
// or cannot be read (status 101).
int run_map(const MapCommand& command);

}  // namespace tolvane::tool
