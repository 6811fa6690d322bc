// Running tolvane in conditions the ordinary runner does not make: a file size limit, a small or
// read-only file system of its own, a standard output whose reader has gone, or one that is
// already open on a given file.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace tolvane::testing {

struct SpecialRun {
    std::filesystem::path working_directory;
    // Runs in a child process before tolvane starts, in a mount namespace of its own when
    // `own_mounts`; false means the conditions cannot be made here (the test is skipped).
    std::function<bool()> prepare;
    bool own_mounts = false;
    // Runs in that child after tolvane has ended, to look at what it left (e.g. on a file system
    // that only the child sees).
    std::function<void()> inspect;
    // Limits the size of any file tolvane writes (RLIMIT_FSIZE), in bytes; 0: no limit.
    rlim_t file_size_limit = 0;
    // Standard output: a pipe whose reading end is already closed.
    bool closed_stdout = false;
    // Standard output: this file, opened for appending without being cut (empty: captured).
    std::string stdout_file;
    // Standard output: a terminal (a new pseudo-terminal).
    bool terminal_stdout = false;
};

// Status 77 from the helper child means "conditions not available".
inline constexpr int NOT_AVAILABLE = 77;

inline RunResult run_special(const std::vector<std::string>& arguments, const SpecialRun& how) {
    const ScratchDir capture;
    const std::string out_path = (capture / "out").string();
    const std::string err_path = (capture / "err").string();
    std::vector<std::string> storage = {TOLVANE_EXE};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t helper = ::fork();
    if (helper < 0) throw std::runtime_error("fork failed");
    if (helper == 0) {
        if (how.own_mounts) {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                _exit(NOT_AVAILABLE);
            }
        }
        if (how.prepare && !how.prepare()) _exit(NOT_AVAILABLE);
        const pid_t child = ::fork();
        if (child < 0) _exit(126);
        if (child == 0) {
            if (!how.working_directory.empty() && ::chdir(how.working_directory.c_str()) != 0) _exit(127);
            int out_fd = -1;
            if (how.closed_stdout) {
                int ends[2];
                if (::pipe(ends) != 0) _exit(127);
                ::close(ends[0]);
                out_fd = ends[1];
            } else if (how.terminal_stdout) {
                const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
                if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) _exit(NOT_AVAILABLE);
                out_fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
            } else if (!how.stdout_file.empty()) {
                out_fd = ::open(how.stdout_file.c_str(), O_WRONLY | O_APPEND);
            } else {
                out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            }
            const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) {
                _exit(127);
            }
            if (how.file_size_limit != 0) {
                // Past the limit a write fails with EFBIG instead of raising SIGXFSZ, whose
                // ignored state survives exec.
                const rlimit limit{how.file_size_limit, how.file_size_limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
                std::signal(SIGXFSZ, SIG_IGN);
            }
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) _exit(126);
        }
        if (how.inspect) how.inspect();
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::filesystem::exists(out_path)) {
        const auto out = read_file(out_path);
        result.out.assign(out.begin(), out.end());
    }
    if (std::filesystem::exists(err_path)) {
        const auto err = read_file(err_path);
        result.err.assign(err.begin(), err.end());
    }
    return result;
}

}  // namespace tolvane::testing
