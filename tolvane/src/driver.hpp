// The tolvane run: one command over the files that the other programs wrote.
#pragma once

#include <string>
#include <vector>

namespace tolvane::tool {

// The whole run over the checked command line (program name first). Returns the exit status.
int run_tolvane(const std::vector<std::string>& arguments);

// main's frame: the arguments checked as UTF-8, the run, and every failure printed on standard
// error as one line that begins with "tolvane: ". Returns the exit status.
int run_main(int argc, const char* const* argv);

}  // namespace tolvane::tool
