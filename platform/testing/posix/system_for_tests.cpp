/*
 * Runs programs in surroundings that a plain run does not give, such as a closed or terminal
 * stdout, a file size limit or mounts of their own, and supplies the mounts and special files for
 * such tests. run_special() forks twice: a helper prepares the surroundings, starts the program as
 * its own child, waits for it and may inspect what it left. Output is captured in scratch files
 * that the parent reads once the helper has ended, and the program's status comes back as the
 * helper's exit code.
 */
#include "system_for_tests.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace tolvane::testing {

bool make_fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
    return true;
}

// Writes to this Linux device fail with ENOSPC, as on a full disk.
std::optional<std::string> full_device() { return std::string("/dev/full"); }

bool special_runs_available() noexcept { return true; }

RunResult run_special(const std::string& program, const std::vector<std::string>& arguments, const SpecialRun& how) {
    const ScratchDir capture;
    const std::string out_path = (capture / "out").string();
    const std::string err_path = (capture / "err").string();
    std::vector<std::string> storage = {program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t helper = ::fork();
    if (helper < 0) throw std::runtime_error("fork failed");
    if (helper == 0) {
        if (how.own_mounts) {
            // A new namespace can still share mount events with the old one; making the whole tree
            // private keeps later mounts from spreading out of the helper.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                _exit(NOT_AVAILABLE);
            }
        }
        // Runs in the helper, after any namespace split, so the program sees the mounts made here.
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
                // No reader is left, so a write raises SIGPIPE, or fails with EPIPE where that
                // signal is ignored.
                out_fd = ends[1];
            } else if (how.terminal_stdout) {
                // The master end is left open across exec, which keeps the terminal alive while
                // the program runs.
                const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
                if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) _exit(NOT_AVAILABLE);
                out_fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
            } else if (!how.stdout_file.empty()) {
                // Without O_CREAT the file must already exist, and its content is kept.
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
                const rlimit limit{static_cast<rlim_t>(how.file_size_limit), static_cast<rlim_t>(how.file_size_limit)};
                // The limit holds for each file the program writes, the captured error text
                // included.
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
        // Comes before the helper exits, while its own mounts can still be looked at.
        if (how.inspect) how.inspect();
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Exists only if stdout was captured; with a closed, terminal or named-file stdout, result.out
    // stays empty.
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

bool mount_memory_file_system(const std::filesystem::path& place, std::uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", place.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool remount_read_only(const std::filesystem::path& place) {
    // A remount changes the mount in place: its files stay readable and writes fail with EROFS.
    return ::mount("tmpfs", place.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace tolvane::testing
