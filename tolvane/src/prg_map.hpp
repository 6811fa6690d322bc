// tolvane map: where the bytes of a ".prg" load file lie in memory.
#pragma once

#include "command_line.hpp"

namespace tolvane::tool {

// Prints the load address, last address, size and the runs that hold non-zero bytes. Throws
// tolvane::Failure when the file is not a valid ".prg" file (status 2) or cannot be read (101).
int run_map(const MapCommand& command);

}  // namespace tolvane::tool
