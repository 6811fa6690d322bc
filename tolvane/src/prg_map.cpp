#include "prg_map.hpp"

#include "failure.hpp"

namespace tolvane::tool {

int run_map(const MapCommand&) { throw Failure("error: not built yet", FATAL_STATUS); }

}  // namespace tolvane::tool
