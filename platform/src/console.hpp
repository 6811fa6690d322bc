// Console lines: each line is written whole, with its line feed, and checked.
#pragma once

#include <string_view>

namespace tolvane {

// Write `line` and a line feed to standard output. A failed write throws a Failure with
// "failed printing to stdout: <description>", status 101.
void print_out(std::string_view line);

// The same for standard error ("failed printing to stderr: ...").
void print_err(std::string_view line);

}  // namespace tolvane
