// ROM placement: load addresses taken from file names, and the merged 64 KB memory image.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.hpp"

namespace cindrel {

// One ROM file placed in memory. The file's name is not kept.
struct RomSegment {
    std::uint16_t load_address = 0;
    tolvane::Bytes data;
};

struct AddressWord {
    std::string_view word;
    std::uint16_t load_address;
};

// The address words a ROM file's name may hold; earlier entries win over later ones.
inline constexpr std::array<AddressWord, 5> LOAD_ADDRESS_TABLE{{
    {"0400", 0x0400},
    {"2000", 0x2000},
    {"4000", 0x4000},
    {"6000", 0x6000},
    {"A000", 0xA000},
}};

// One past the last byte of the 6502's address space.
inline constexpr std::uint64_t ADDRESS_SPACE_END = 0x10000;

// Exit status for every failure with a message of cindrel's own.
inline constexpr int ERROR_STATUS = 1;

// The merged image: `bytes` holds the memory from `start` up to `end` - 1.
struct MemoryImage {
    std::uint16_t start = 0;
    std::uint64_t end = 0;
    tolvane::Bytes bytes;
};

// The part of a ROM argument searched for an address word: its final path component, with slash
// and backslash both separating components. Trailing separators and "." components are skipped,
// and a leading drive prefix ("C:") or root belongs to no component. When no final component is
// left, or it is "..", the whole argument is used.
std::string_view match_name(std::string_view argument);

// The load address of the first LOAD_ADDRESS_TABLE word found anywhere in `name` (a-z compared
// as A-Z, all other bytes as they are), or none.
std::optional<std::uint16_t> infer_load_address(std::string_view name);

// The segment for one ROM argument: the address from its match name, the bytes from the file the
// whole argument names. Throws tolvane::Failure (status 1) when the name holds no address word
// (the file is then not opened) or the file cannot be read.
RomSegment load_rom_segment(const std::string& argument);

// Receives each report line (without its line feed).
using ReportSink = std::function<void(const std::string&)>;

// "  Mapped <decimal address padded to 14> -> $XXXX..$YYYY (N bytes)" for one placed segment.
std::string mapped_line(const RomSegment& segment);

// Upper-case hexadecimal with at least four digits.
std::string hex_address(std::uint64_t address);

// Sorts `segments` (at least one) by address, keeping command-line order among equal addresses,
// refuses an image that would run past $FFFF (tolvane::Failure, status 1, before any report
// line), then copies every segment into a zero-filled image, later ones over earlier ones, and
// hands each one's report line to `report` right after copying it.
MemoryImage build_memory_image(std::vector<RomSegment> segments, const ReportSink& report);

}  // namespace cindrel
