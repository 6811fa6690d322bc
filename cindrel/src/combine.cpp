#include "combine.hpp"

#include "console.hpp"
#include "failure.hpp"
#include "prg_file.hpp"

namespace cindrel {

std::string summary_line(const std::string& output_path, const MemoryImage& image) {
    // end - 1 stays above zero: every load address is at least $0400.
    return "Wrote '" + output_path + "' ($" + hex_address(image.start) + "..$" + hex_address(image.end - 1) + ", " +
           std::to_string(image.bytes.size() + 2) + " bytes total)";
}

int run_cindrel(const std::vector<std::string>& arguments) {
    if (arguments.size() < 3) {
        tolvane::print_err(USAGE);
        return ERROR_STATUS;
    }
    const std::string& output_path = arguments[1];

    // Every ROM file is read before anything is printed or the output is touched.
    std::vector<RomSegment> segments;
    segments.reserve(arguments.size() - 2);
    for (std::size_t i = 2; i < arguments.size(); ++i) segments.push_back(load_rom_segment(arguments[i]));

    const MemoryImage image =
        build_memory_image(std::move(segments), [](const std::string& line) { tolvane::print_out(line); });

    try {
        write_prg_file(output_path, image);
    } catch (const tolvane::IoError& error) {
        throw tolvane::Failure("Error writing '" + output_path + "': " + error.description(), ERROR_STATUS);
    }
    tolvane::print_out(summary_line(output_path, image));
    return 0;
}

}  // namespace cindrel
