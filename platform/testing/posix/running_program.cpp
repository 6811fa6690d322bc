/*
 * Starts a program with its output on pipes and lets a test work with it while it runs: read until
 * some text appears, send a signal, wait for the end, or talk to a local port over TCP. The exit
 * status is collected once, by wait_for_end() or ends_within(), and kept in the state, because a
 * child can be reaped only once. Standard output gathers in output_ across calls, while errors()
 * reads the other pipe to its end and so blocks as long as a writer holds it open.
 */
#include "running_program.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tolvane::testing {

struct RunningProgram::State {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    // Empty until the child is reaped. After that the system may give its pid to another process,
    // so the destructor looks here before it kills.
    std::optional<int> status;
};

bool stop_request_available(StopRequest) noexcept { return true; }

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& temporary_folder)
    : state_(std::make_unique<State>()) {
    int out[2];
    int err[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = temporary_folder.string();
    state_->pid = fork();
    if (state_->pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // Set after the fork, so the test's own environment stays as it was.
        if (!folder.empty()) setenv("TMPDIR", folder.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    state_->out = out[0];
    state_->err = err[0];
    // The destructor does not run for an object whose constructor throws, so the read ends are
    // closed here.
    if (state_->pid < 0) {
        close(state_->out);
        close(state_->err);
        throw std::runtime_error("fork failed");
    }
}

RunningProgram::~RunningProgram() {
    // A child not yet reaped is killed and waited for, so that no zombie is left.
    if (state_->pid > 0 && !state_->status) {
        kill(state_->pid, SIGKILL);
        wait_for_end();
    }
    close(state_->out);
    close(state_->err);
}

// The predicate sees all the output so far and is asked before each read, so text gathered by an
// earlier call can satisfy it at once. False means the pipe ended or a read failed first.
bool RunningProgram::read_output_until(const std::function<bool(const std::string&)>& done) {
    while (!done(output_)) {
        char buffer[256];
        const ssize_t got = read(state_->out, buffer, sizeof buffer);
        if (got <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

void RunningProgram::request_stop(StopRequest request) {
    int number = SIGKILL;
    switch (request) {
        case StopRequest::Interrupt: number = SIGINT; break;
        case StopRequest::Break: number = SIGQUIT; break;
        case StopRequest::Terminate: number = SIGTERM; break;
        case StopRequest::Hangup: number = SIGHUP; break;
        case StopRequest::Kill: number = SIGKILL; break;
    }
    kill(state_->pid, number);
}

int RunningProgram::wait_for_end() {
    if (!state_->status) {
        int raw = 0;
        while (waitpid(state_->pid, &raw, 0) < 0) {
        }
        // An exit with 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
        state_->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return *state_->status;
}

// Asks every 10 ms without blocking, and at least once even with a limit of zero. After false the
// child is still unreaped, so wait_for_end() can follow.
bool RunningProgram::ends_within(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!state_->status) {
        int raw = 0;
        if (waitpid(state_->pid, &raw, WNOHANG) == state_->pid) {
            state_->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string RunningProgram::errors() {
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(state_->err, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

struct LoopbackConnection::State {
    int fd = -1;
};

// A failed connection throws nothing: the descriptor stays -1 and connected() reports it.
LoopbackConnection::LoopbackConnection(std::uint16_t port) : state_(std::make_unique<State>()) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    state_->fd = fd;
}

LoopbackConnection::~LoopbackConnection() {
    if (state_->fd >= 0) close(state_->fd);
}

bool LoopbackConnection::connected() const noexcept { return state_->fd >= 0; }

bool LoopbackConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the
        // test. A call may take only part of the bytes, so the loop sends the rest.
        const ssize_t sent = ::send(state_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The limit covers the whole exchange, so the time left is worked out anew for each poll. Running
// out gives nullopt and drops what had arrived; a close by the peer, or a failing recv, gives the
// text so far.
std::optional<std::string> LoopbackConnection::receive_until_closed(std::chrono::milliseconds limit) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait{state_->fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = recv(state_->fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace tolvane::testing
