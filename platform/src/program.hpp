// The frame of a program's main: arguments as checked UTF-8 text, one place where failures end
// the run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// The command line as UTF-8 text, the program's own name first. An argument that is not valid
// UTF-8 throws a generic fatal report (status 101) that shows it with its non-text bytes escaped.
// On Windows the arguments come from the UTF-16 command line (`argc` and `argv` are not used), a
// lone surrogate kept as its three bytes (see utf8_from_utf16): it is reported as those bytes
// escaped, "\xED\xA0\x80" for U+D800.
std::vector<std::string> collect_arguments(int argc, const char* const* argv);

// The arguments as the system gives them, unchecked: `argv` on POSIX systems; on Windows the
// UTF-16 command line split by CommandLineToArgvW, converted by utf8_from_utf16, each argument
// after the program's name with '*' or '?' in its final component replaced by the paths it
// matches (see expand_wildcards).
std::vector<std::string> system_arguments(int argc, const char* const* argv);

// A write to a pipe whose reader has gone fails like any other write instead of ending the
// program (SIGPIPE ignored; Windows reports such a write as an error anyway).
void treat_broken_pipe_as_write_error() noexcept;

// Runs `body` and returns its exit status. A Failure prints its message, after `prefix`, on
// standard error (unless it is empty) and gives its status; exhausted memory gives "out of memory"
// and status 101.
int run_reporting_failures(const std::function<int()>& body, std::string_view prefix = {});

// Runs `body` with the checked arguments and returns the exit status for main, reporting failures
// as run_reporting_failures does. SIGPIPE is ignored, so a closed pipe is a write error like any
// other.
int run_program(int argc, const char* const* argv, const std::function<int(const std::vector<std::string>&)>& body,
                std::string_view prefix = {});

}  // namespace tolvane
