// The tolvane run: one command over the files that the other programs wrote.
#pragma once

#include <string>
#include <vector>

namespace tolvane::tool {

// The whole run over the checked command line (program name first). Returns the exit status.
int run_tolvane(const std::vector<std::string>& arguments);

}  // namespace tolvane::tool
