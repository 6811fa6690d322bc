// The whole quantara run over a command line, for its main and for programs that run it inside
// themselves (tolvane build).
#pragma once

#include <string>
#include <vector>

namespace quantara {

// Reads the command line `arguments` (the program's name first), prints the usage text or a usage
// line for a command line it refuses (status 1), else converts the picture (status 0). Throws
// tolvane::Failure as run_conversion does.
int run_quantara(const std::vector<std::string>& arguments);

}  // namespace quantara
