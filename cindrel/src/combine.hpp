// The cindrel run: read every ROM file, assemble the image, write the ".prg" file, report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rom_image.hpp"

namespace cindrel {

inline constexpr std::string_view USAGE = "Usage: cindrel <output.prg> <rom2000.bin> [rom4000.bin ...]";

// "Wrote '<output_path>' ($XXXX..$YYYY, N bytes total)": first and last address of the image and
// the size of the written file, header included.
std::string summary_line(const std::string& output_path, const MemoryImage& image);

// The whole run over the checked command line (program name first). Returns the exit status;
// failures with a message of cindrel's own are thrown as tolvane::Failure with status 1.
int run_cindrel(const std::vector<std::string>& arguments);

}  // namespace cindrel
