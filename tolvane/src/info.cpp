/*
 * Tells what files are by their first bytes and reports on each. run_info reads the paths one by
 * one and passes the bytes to describe_file, which lets recognise choose the reader and returns
 * either lines to print or a problem. A failure or a broken file does not stop the ones after it;
 * the highest status met becomes the exit status.
 */
#include "info.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "console.hpp"
#include "failure.hpp"
#include "input_file.hpp"
#include "pak_reader.hpp"
#include "palette.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"
#include "prg_file.hpp"
#include "prg_map.hpp"
#include "rom_image.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

bool begins_with(std::span<const std::uint8_t> file, std::span<const std::uint8_t> start) {
    // The size is compared first, because std::equal would otherwise read past the end of a file
    // shorter than the signature.
    return file.size() >= start.size() && std::equal(start.begin(), start.end(), file.begin());
}

constexpr std::array<std::uint8_t, 4> PIX_MAGIC = {'P', 'I', 'X', '4'};
constexpr std::array<std::uint8_t, 4> PAK_MAGIC = {'P', 'A', 'C', 'K'};
constexpr std::array<std::uint8_t, 3> JPEG_SIGNATURE = {0xFF, 0xD8, 0xFF};

std::string hex_byte(std::uint8_t value) {
    static constexpr std::string_view HEX = "0123456789ABCDEF";
    // The high half comes first: 0xA5 gives "A5".
    return {HEX[value >> 4], HEX[value & 0x0F]};
}

std::string address(std::uint64_t value) {
    std::string text = "$";
    text += cindrel::hex_address(value);
    return text;
}

}  // namespace

// No two signatures can match the same file, so the order of the tests does not matter. LoadFile
// is what remains, not something proved: an empty file lands there too, and map_prg has to judge
// it later.
FileKind recognise(std::span<const std::uint8_t> file) noexcept {
    if (begins_with(file, PIX_MAGIC)) return FileKind::Pix;
    if (begins_with(file, PAK_MAGIC)) return FileKind::Pak;
    if (begins_with(file, PNG_SIGNATURE)) return FileKind::Png;
    if (begins_with(file, JPEG_SIGNATURE)) return FileKind::Jpeg;
    return FileKind::LoadFile;
}

// Each text begins with a verb so that the caller can put a subject before it, as describe_file
// does with "it". A file taken for a load file gives nullopt.
std::optional<std::string> not_a_load_file(std::span<const std::uint8_t> file) {
    switch (recognise(file)) {
        case FileKind::Pix:
            return "begins with \"PIX4\", like a .pix picture";
        case FileKind::Pak:
            return "begins with \"PACK\", like a .pak archive";
        case FileKind::Png:
            return "begins with the PNG signature, like a PNG picture";
        case FileKind::Jpeg:
            return "begins with the JPEG signature, like a JPEG picture";
        case FileKind::LoadFile:
            break;
    }
    return std::nullopt;
}

// Every path fills either `lines` or `problem`, never both, since each check returns its problem
// before a line is added.
FileReport describe_file(const std::string& path, std::span<const std::uint8_t> file) {
    const std::string shown = display_name(path);
    const std::string quoted = "'" + shown + "'";
    const std::string size = byte_count(file.size());
    FileReport report;
    switch (recognise(file)) {
        case FileKind::Pix: {
            const Pix4Reading reading = read_pix4(file);
            if (const auto* problem = std::get_if<Pix4Problem>(&reading)) {
                report.problem = "Not a valid .pix file " + quoted + ": " + problem->text;
                return report;
            }
            const Pix4View& picture = std::get<Pix4View>(reading);
            report.lines.push_back(shown + ": .pix picture, " + size_text(picture.width, picture.height) + ", " + size);
            std::array<std::uint64_t, 16> counts{};
            for (std::uint32_t y = 0; y < picture.height; ++y) {
                // Every pixel is counted once, so the 16 counts add up to width times height.
                for (std::uint32_t x = 0; x < picture.width; ++x) ++counts[picture.index(x, y)];
            }
            report.lines.push_back("  Index  Colour      Pixels");
            for (std::size_t i = 0; i < counts.size(); ++i) {
                const quantara::PaletteColour colour = quantara::PALETTE[i];
                // The widths 5, 6 and 10 match the heading above. An index that no pixel uses
                // still gets its row, with 0.
                report.lines.push_back("  " + pad_left(std::to_string(i), 5) + "  " + hex_byte(colour.r) +
                                       hex_byte(colour.g) + hex_byte(colour.b) + "  " +
                                       pad_left(std::to_string(counts[i]), 10));
            }
            return report;
        }
        case FileKind::Pak: {
            const PakCheck check = check_pak(file);
            if (check.problem) {
                report.problem = "Not a valid .pak file " + quoted + ": " + *check.problem;
                return report;
            }
            report.lines.push_back(shown + ": .pak archive, " + count_of(check.records.size(), "file") + ", " + size);
            return report;
        }
        case FileKind::Png:
        case FileKind::Jpeg:
            // The dereference relies on not_a_load_file giving a text for both of these kinds.
            report.problem = quoted + " is no .pix, .pak or .prg file: it " + *not_a_load_file(file);
            return report;
        case FileKind::LoadFile:
            break;
    }
    // The gap decides where runs end, and this report shows no runs, so the default serves.
    const auto result = map_prg(file, DEFAULT_GAP);
    if (const auto* problem = std::get_if<std::string>(&result)) {
        report.problem = "Not a valid .prg file " + quoted + ": " + *problem;
        return report;
    }
    const PrgMap& map = std::get<PrgMap>(result);
    std::string line = shown + ": .prg load file, loaded at " + address(map.load_address);
    // The end address is inclusive: 0x200 bytes loaded at 0x1000 end at 0x11FF. With no bytes the
    // subtraction would give an address below the start, so the end is left out.
    if (map.image_bytes > 0) line += ".." + address(map.load_address + map.image_bytes - 1);
    report.lines.push_back(line + ", " + size);
    return report;
}

int run_info(const InfoCommand& command) {
    int status = 0;
    for (const std::string& path : command.inputs) {
        FileReport report;
        // Only Failure is caught, so another exception ends the whole run. After a Failure the
        // report is skipped and the next path is read.
        try {
            const Bytes file = read_input(path);
            report = describe_file(path, file);
        } catch (const Failure& failure) {
            print_err(std::string("tolvane: ") + failure.what());
            status = std::max(status, failure.status());
            continue;
        }
        for (const std::string& line : report.lines) print_out(line);
        if (report.problem) {
            print_err("tolvane: " + *report.problem);
            // The maximum keeps the worst result: a broken file (2) and then a failure with status
            // 101 give 101, and a good file afterwards does not lower it.
            status = std::max(status, INVALID_STATUS);
        }
    }
    return status;
}

}  // namespace tolvane::tool
