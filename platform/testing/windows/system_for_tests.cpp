/*
 * Gives the Windows answers for conditions it cannot make: each function ignores its arguments,
 * does nothing and says so through its result.
 */
#include "system_for_tests.hpp"

namespace tolvane::testing {

bool make_fifo(const std::filesystem::path&) { return false; }

std::optional<std::string> full_device() { return std::nullopt; }

bool special_runs_available() noexcept { return false; }

RunResult run_special(const std::string&, const std::vector<std::string>&, const SpecialRun&) {
    // File size limits, mount namespaces and pseudo-terminals are POSIX things.
    RunResult result;
    // The program is never started, so both outputs stay empty and the status alone tells.
    result.status = NOT_AVAILABLE;
    return result;
}

bool mount_memory_file_system(const std::filesystem::path&, std::uint64_t) { return false; }

bool remount_read_only(const std::filesystem::path&) { return false; }

}  // namespace tolvane::testing
