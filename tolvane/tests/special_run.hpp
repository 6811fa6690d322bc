// Running tolvane in conditions the ordinary runner does not make: a file size limit, a small or
// read-only file system of its own, a standard output whose reader has gone, or one that is
// already open on a given file (see system_for_tests.hpp; POSIX systems only).
#pragma once

#include <string>
#include <vector>

#include "process_runner.hpp"
#include "system_for_tests.hpp"

namespace tolvane::testing {

inline RunResult run_special(const std::vector<std::string>& arguments, const SpecialRun& how) {
    return run_special(TOLVANE_EXE, arguments, how);
}

}  // namespace tolvane::testing
