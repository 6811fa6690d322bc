#include "view.hpp"

#include "failure.hpp"

namespace tolvane::tool {

int run_view(const ViewCommand&) { throw Failure("error: not built yet", FATAL_STATUS); }

}  // namespace tolvane::tool
