// tolvane view: a ".pix" picture rendered as a PNG in the palette's colours.
#pragma once

#include "command_line.hpp"

namespace tolvane::tool {

// Prints one summary line on standard output and returns the exit status. Throws
// tolvane::Failure when the input is not a valid ".pix" file (status 2; nothing is written) or
// when reading or writing fails (status 101).
int run_view(const ViewCommand& command);

}  // namespace tolvane::tool
