// tolvane build: runs the commands of a project file, in parallel, only where an output is out of
// date, each as its program would run it.
#pragma once

#include "command_line.hpp"

namespace tolvane::tool {

// Reads and checks the project file (refused as a whole, status 2, before anything runs: each
// problem as "<file>:<line>: <message>"), moves to its folder, builds what is out of date and
// updates the record. Status 0 when every step is built or up to date, 1 when a step failed, was
// not built because one it waits for failed, or was not started because of a stop request.
int run_build(const BuildCommand& command);

}  // namespace tolvane::tool
