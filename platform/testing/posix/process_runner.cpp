/*
 * Runs a program to its end and hands back its output, error text and status, and makes scratch
 * folders. run() forks a child whose stdout and stderr go to two pipes or to named files. The
 * parent closes its write ends, empties both pipes with drain() and only then waits for the child,
 * since a child blocked on a full pipe would not exit.
 */
#include "process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tolvane::testing {
namespace {

// _exit skips the exit handlers and the unflushed stdio buffers that fork copied from the parent.
[[noreturn]] void child_fail() { _exit(127); }

// Both pipes are read side by side: reading one to its end first could leave the child stuck
// writing to the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips a negative descriptor, so the finished pipe drops out while the other
                // goes on.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options) {
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    // execv needs a null at the end. The pointers lead into storage, which must not change from
    // here on.
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) child_fail();
        const auto redirect = [](const std::string& path, int pipe_end, int target) {
            int fd = pipe_end;
            if (!path.empty()) {
                fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0) child_fail();
            }
            if (::dup2(fd, target) < 0) child_fail();
        };
        redirect(options.stdout_path, out_pipe[1], STDOUT_FILENO);
        redirect(options.stderr_path, err_pipe[1], STDERR_FILENO);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        ::execv(program.c_str(), argv.data());
        child_fail();
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    RunResult result;
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        // A child ended by SIGKILL (9) gives 137, as in a shell.
        result.status = 128 + WTERMSIG(wait_status);
    }
    return result;
}

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

}  // namespace tolvane::testing
