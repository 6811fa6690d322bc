// Test support for conditions that only some systems can make: FIFOs, a device that is always
// full, and running a program under a file size limit, on a file system of its own, with a
// standard output whose reader has gone or that is a terminal. Where the system has no such
// thing (Windows), the functions say so, and the tests that need them skip with the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace tolvane::testing {

// Makes a FIFO at `path`. False where the system has none (Windows); throws std::runtime_error
// when making one fails.
bool make_fifo(const std::filesystem::path& path);

// A device that refuses every byte written to it ("No space left on device"): "/dev/full" on
// Linux; nothing where there is none.
std::optional<std::string> full_device();

struct SpecialRun {
    std::filesystem::path working_directory;
    // Runs in a child process before the program starts, in a mount namespace of its own when
    // `own_mounts`; false means the conditions cannot be made here (the test is skipped).
    std::function<bool()> prepare;
    bool own_mounts = false;
    // Runs in that child after the program has ended, to look at what it left (e.g. on a file
    // system that only the child sees).
    std::function<void()> inspect;
    // Limits the size of any file the program writes (RLIMIT_FSIZE), in bytes; 0: no limit.
    std::uint64_t file_size_limit = 0;
    // Standard output: a pipe whose reading end is already closed.
    bool closed_stdout = false;
    // Standard output: this file, opened for appending without being cut (empty: captured).
    std::string stdout_file;
    // Standard output: a terminal (a new pseudo-terminal).
    bool terminal_stdout = false;
};

// The status of a special run whose conditions cannot be made here.
inline constexpr int NOT_AVAILABLE = 77;

// Whether special runs can be made on this system at all (false on Windows: every run_special
// gives NOT_AVAILABLE).
bool special_runs_available() noexcept;

// Runs `program` with `arguments` as `how` says. Status NOT_AVAILABLE when the conditions cannot
// be made.
RunResult run_special(const std::string& program, const std::vector<std::string>& arguments, const SpecialRun& how);

// For SpecialRun::prepare with own_mounts: mounts a memory file system of `bytes` bytes at
// `place`, and makes the one mounted there read-only. False when that cannot be done.
bool mount_memory_file_system(const std::filesystem::path& place, std::uint64_t bytes);
bool remount_read_only(const std::filesystem::path& place);

}  // namespace tolvane::testing
