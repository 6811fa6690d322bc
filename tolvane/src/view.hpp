// tolvane view: a ".pix" picture rendered as a PNG in the palette's colours.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.hpp"
#include "pix4_reader.hpp"
#include "safe_output.hpp"

namespace tolvane::tool {

// Prints one summary line (on standard error when the PNG goes to standard output) and returns
// the exit status. Throws tolvane::Failure when the input is not a valid ".pix" file (status 2;
// nothing is written), when the output must not be written (see plan_output), or when reading or
// writing fails (status 101).
int run_view(const ViewCommand& command);

// Writes `picture` as an indexed PNG where `plan` says. Throws tolvane::Failure (status 101).
void write_png_output(const OutputPlan& plan, const std::string& output, const Pix4View& picture, std::uint32_t scale,
                      bool transparent_zero);

// A report line: on standard output, or on standard error when the output is standard output.
void print_report(const OutputPlan& plan, const std::string& line);

}  // namespace tolvane::tool
