// Test support: run a built program and capture what it did; scratch directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

struct RunResult {
    int status = -1;     // exit status, or 128 + signal number when killed by a signal
    std::string out;     // standard output
    std::string err;     // standard error
};

struct RunOptions {
    std::filesystem::path working_directory;  // empty: the current one
    std::string stdout_path;                  // non-empty: standard output goes to this file (e.g. /dev/full)
    std::string stderr_path;                  // non-empty: the same for standard error
};

// Run `program` with `arguments` (bytes passed unchanged; argv[0] is `program`). On Windows the
// arguments are passed as UTF-16 text on a command line quoted as the C runtime splits it, and a
// status is the process's exit code.
RunResult run(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options = {});

#if defined(_WIN32)
// `argument` quoted for a Windows command line, so that CommandLineToArgvW gives it back whole.
std::u16string quote_command_line_argument(std::u16string_view argument);

// Run `program` with exactly this UTF-16 command line (which may hold what no UTF-8 argument can,
// such as a lone surrogate).
RunResult run_command_line(const std::string& program, const std::u16string& command_line,
                           const RunOptions& options = {});
#endif

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    const std::filesystem::path& path() const noexcept { return path_; }
    // `name` is UTF-8 text (on Windows a narrow path is otherwise read in the ANSI code page).
    std::filesystem::path operator/(const std::string& name) const {
#if defined(_WIN32)
        return path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
#else
        return path_ / name;
#endif
    }

private:
    std::filesystem::path path_;
};

// The description of the IoError that `action` throws, or "no error" when it throws none.
std::string io_error_of(const std::function<void()>& action);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace tolvane::testing
