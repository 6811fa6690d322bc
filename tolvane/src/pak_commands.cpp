#include "pak_commands.hpp"

#include "failure.hpp"

namespace tolvane::tool {

int run_list(const ListCommand&) { throw Failure("error: not built yet", FATAL_STATUS); }

}  // namespace tolvane::tool

namespace tolvane::tool {

int run_extract(const ExtractCommand&) { throw Failure("error: not built yet", FATAL_STATUS); }

}  // namespace tolvane::tool
