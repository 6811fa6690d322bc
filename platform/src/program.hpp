// The frame of a program's main: arguments as checked UTF-8 text, one place where failures end
// the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

// The command line as UTF-8 text, the program's own name first. An argument that is not valid
// UTF-8 throws a generic fatal report (status 101) that shows it with its non-text bytes escaped.
std::vector<std::string> collect_arguments(int argc, const char* const* argv);

// Runs `body` with the checked arguments and returns the exit status for main. A Failure prints
// its message on standard error and gives its status; exhausted memory gives "out of memory" and
// status 101. SIGPIPE is ignored, so a closed pipe is a write error like any other.
int run_program(int argc, const char* const* argv, const std::function<int(const std::vector<std::string>&)>& body);

}  // namespace tolvane
