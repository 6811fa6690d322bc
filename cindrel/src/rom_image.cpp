/*
 * Places ROM dumps in the 6502's memory and merges them into one image. For each argument,
 * load_rom_segment takes the name from match_name, looks up its address with infer_load_address
 * and only then reads the file. build_memory_image takes all the segments together, sorts them,
 * checks the total extent and copies them, reporting each through mapped_line.
 */
#include "rom_image.hpp"

#include <algorithm>
#include <stdexcept>

#include "failure.hpp"
#include "paths.hpp"

namespace cindrel {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The result is a view into the argument, so it must not outlive it. For "roms/a000.bin/./" the
// loop drops the slash, the dot and the next slash, then returns "a000.bin".
std::string_view match_name(std::string_view argument) {
    std::string_view rest = argument;
    // A network share or device prefix (on Windows) belongs to no component, nor does a drive.
    rest.remove_prefix(tolvane::path_prefix_length(rest));
    if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') rest.remove_prefix(2);

    // Walk the components from the end: skip separators and "." components until a real one.
    while (!rest.empty()) {
        while (!rest.empty() && is_separator(rest.back())) rest.remove_suffix(1);
        std::size_t begin = rest.size();
        while (begin > 0 && !is_separator(rest[begin - 1])) --begin;
        const std::string_view component = rest.substr(begin);
        // Only separators, or nothing, were left, as with "/".
        if (component.empty()) break;
        if (component == ".") {
            rest.remove_suffix(1);
            continue;
        }
        if (component == "..") break;
        return component;
    }
    return argument;
}

std::optional<std::uint16_t> infer_load_address(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
    // Table order decides, not position in the name: "a000_2000.bin" gives $2000. The upper-casing
    // above lets a000 match A000.
    for (const AddressWord& entry : LOAD_ADDRESS_TABLE) {
        if (upper.find(entry.word) != std::string::npos) return entry.load_address;
    }
    return std::nullopt;
}

RomSegment load_rom_segment(const std::string& argument) {
    const std::string_view name = match_name(argument);
    const std::optional<std::uint16_t> address = infer_load_address(name);
    if (!address) {
        throw tolvane::Failure(
            "Error: could not infer load address (0400/2000/4000/6000/A000) from '" + std::string(name) + "'",
            ERROR_STATUS);
    }
    try {
        return RomSegment{*address, tolvane::read_whole_file(argument)};
    } catch (const tolvane::IoError& error) {
        throw tolvane::Failure("Error reading '" + argument + "': " + error.description(), ERROR_STATUS);
    }
}

std::string hex_address(std::uint64_t address) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    // A do loop, so that 0 still yields a digit; 0x400 becomes "400" and is then padded, while
    // 0x10000 keeps its five digits.
    do {
        text.insert(text.begin(), DIGITS[address & 0xF]);
        address >>= 4;
    } while (address != 0);
    if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
    return text;
}

std::string mapped_line(const RomSegment& segment) {
    const std::uint64_t start = segment.load_address;
    const std::uint64_t length = segment.data.size();
    std::string decimal = std::to_string(start);
    if (decimal.size() < 14) decimal.append(14 - decimal.size(), ' ');
    // The last address of an empty segment is one below its start; load addresses are never 0.
    const std::uint64_t last = start + length - 1;
    return "  Mapped " + decimal + " -> $" + hex_address(start) + "..$" + hex_address(last) + " (" +
           std::to_string(length) + " bytes)";
}

MemoryImage build_memory_image(std::vector<RomSegment> segments, const ReportSink& report) {
    if (segments.empty()) throw std::invalid_argument("build_memory_image needs at least one segment");
    // Stability matters when two files share an address: the one named later is copied later and
    // wins.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const RomSegment& a, const RomSegment& b) { return a.load_address < b.load_address; });

    MemoryImage image;
    image.start = segments.front().load_address;
    for (const RomSegment& segment : segments) {
        // The maximum is needed because a long early segment can end after a later one; the 64-bit
        // sum cannot wrap at $10000 as a 16-bit one would.
        image.end = std::max<std::uint64_t>(image.end, std::uint64_t{segment.load_address} + segment.data.size());
    }
    // An end of exactly $10000 passes, as with $A000 plus 24576 bytes. Checking here keeps an
    // oversized image from being allocated.
    if (image.end > ADDRESS_SPACE_END) {
        throw tolvane::Failure("Error: combined image exceeds 64KB 6502 address space", ERROR_STATUS);
    }

    image.bytes.assign(static_cast<std::size_t>(image.end - image.start), 0x00);
    for (const RomSegment& segment : segments) {
        // After sorting, start is the lowest address, so this cannot go negative; gaps between
        // segments stay zero.
        const std::size_t offset = std::size_t{segment.load_address} - image.start;
        std::copy(segment.data.begin(), segment.data.end(),
                  image.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        report(mapped_line(segment));
    }
    return image;
}

}  // namespace cindrel
