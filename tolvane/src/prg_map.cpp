/*
 * Finds the stretches of non-zero bytes in a load file and prints them with the addresses they are
 * loaded at. run_map bounds the size, reads the file, warns when the content looks like something
 * else, and passes the bytes to map_prg. That returns either a map or a problem as plain text,
 * which run_map turns into a Failure. map_report only formats a finished map, so it must be given
 * the same `gap` the map was made with.
 */
#include "prg_map.hpp"

#include "console.hpp"
#include "directory.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "info.hpp"
#include "input_file.hpp"
#include "pak_reader.hpp"
#include "prg_file.hpp"
#include "rom_image.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

// The longest file that can be valid: the load address and an image from $0000 to $FFFF.
constexpr std::uint64_t MAX_PRG_BYTES = cindrel::PRG_HEADER_BYTES + cindrel::ADDRESS_SPACE_END;

std::string address(std::uint64_t value) {
    std::string text = "$";
    text += cindrel::hex_address(value);
    return text;
}

// Does not return, so run_map can take the map out of the variant right after calling this for a
// problem.
[[noreturn]] void invalid(const std::string& path, const std::string& problem) {
    throw Failure("Not a valid .prg file '" + display_name(path) + "': " + problem, INVALID_STATUS);
}

}  // namespace

// One pass over the image: a non-zero byte opens a run or extends the open one, and `gap` zeros in
// a row close it. With gap 2, the bytes 1 0 2 0 0 3 loaded at $1000 give the runs $1000..$1002 and
// $1005..$1005.
std::variant<PrgMap, std::string> map_prg(std::span<const std::uint8_t> file, std::uint32_t gap) {
    if (file.size() < cindrel::PRG_HEADER_BYTES) {
        return "it is " + byte_count(file.size()) + " long, shorter than the 2-byte load address";
    }
    PrgMap map;
    map.load_address = u16_at(file, 0);
    const std::span<const std::uint8_t> image = file.subspan(cindrel::PRG_HEADER_BYTES);
    map.image_bytes = image.size();
    // The sum is the address after the last byte, so it may equal the end: one byte at $FFFF fits,
    // two do not. Passing this test also means that the 32-bit addresses below lose nothing.
    if (map.load_address + std::uint64_t{image.size()} > cindrel::ADDRESS_SPACE_END) {
        return "its " + std::to_string(image.size()) + "-byte image loaded at " + address(map.load_address) +
               " runs past $FFFF";
    }

    bool in_run = false;
    std::size_t zeros = 0;  // zero bytes since the last non-zero byte of the open run
    for (std::size_t i = 0; i < image.size(); ++i) {
        const auto at = static_cast<std::uint32_t>(map.load_address + i);
        if (image[i] != 0) {
            if (!in_run) map.runs.push_back({at, at});
            map.runs.back().last = at;
            in_run = true;
            // Only zeros in a row count towards `gap`, so a non-zero byte starts the count afresh.
            zeros = 0;
        } else if (in_run && ++zeros >= gap) {
            // `last` still names the last non-zero byte, so closing the run leaves no zeros to
            // trim.
            in_run = false;
        }
    }
    return map;
}

std::vector<std::string> map_report(const PrgMap& map, std::uint32_t gap) {
    std::vector<std::string> lines;
    lines.push_back("Load address: " + address(map.load_address) + " (" + std::to_string(map.load_address) + ")");
    // An empty image has no last byte: the formula below would give the address before the load
    // address.
    if (map.image_bytes == 0) {
        lines.push_back("Last address: none, the image is empty");
    } else {
        const std::uint64_t last = map.load_address + std::uint64_t{map.image_bytes} - 1;
        lines.push_back("Last address: " + address(last) + " (" + std::to_string(last) + ")");
    }
    lines.push_back("Size:         " + byte_count(map.image_bytes) + " (" +
                    std::to_string(map.image_bytes + cindrel::PRG_HEADER_BYTES) + " with the load address)");
    lines.push_back(gap == 1 ? std::string("Runs of non-zero bytes (split at every zero byte):")
                             : "Runs of non-zero bytes (split at " + std::to_string(gap) + " or more zero bytes in a row):");
    if (map.runs.empty()) lines.push_back("  none");
    for (const ByteRun& run : map.runs) {
        // Both ends belong to the run, hence the + 1: $1000..$1002 is 3 bytes.
        lines.push_back("  " + address(run.first) + ".." + address(run.last) +
                        pad_left(byte_count(run.last - run.first + 1), 14));
    }
    return lines;
}

int run_map(const MapCommand& command) {
    // Refuses an oversized file before reading it. Only a regular file's size is relied on; for
    // anything else, or when no status is found, the limit given to read_input applies.
    if (const auto status = status_following_links(command.input);
        status && status->regular_file && status->size > MAX_PRG_BYTES) {
        invalid(command.input, "it is " + std::to_string(status->size) + " bytes long, more than the " +
                                   std::to_string(MAX_PRG_BYTES) + " of a full 64 KB image and its load address");
    }
    const Bytes file = read_input(command.input, MAX_PRG_BYTES);
    // A load file has no signature, so any bytes map; but some are clearly something else.
    if (const auto other = not_a_load_file(file)) {
        // Only a warning: the map is still made and printed, and the status stays that of
        // map_prg's verdict.
        print_err("tolvane: warning: '" + display_name(command.input) + "' " + *other + ", not a load file");
    }
    const auto result = map_prg(file, command.gap);
    if (const auto* problem = std::get_if<std::string>(&result)) invalid(command.input, *problem);
    for (const std::string& line : map_report(std::get<PrgMap>(result), command.gap)) print_out(line);
    return 0;
}

}  // namespace tolvane::tool
