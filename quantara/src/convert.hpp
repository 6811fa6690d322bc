// The conversion driver: the fixed chain of stages from the input picture to the ".pix" file.
#pragma once

#include <string>

#include "command_line.hpp"

namespace quantara {

// "Converted <input> -> <output> (<w>x<h>, dither=<true|false>, trans=<mode>)".
std::string summary_line(const ConvertOptions& options);

// Load, trim to content, crop to the target's aspect ratio, scale, key, quantize, write the file
// and print the summary line. Throws tolvane::Failure with the message and status of the first
// stage that fails; the output file is created only once every pixel is quantized.
void run_conversion(const ConvertOptions& options);

}  // namespace quantara
