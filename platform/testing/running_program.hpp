// Test support: a built program left running in the background while a test talks to it (over
// its standard output and a loopback connection), then asked to stop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

// How a running program is asked to stop, as a user or the system would.
enum class StopRequest {
    Interrupt,  // Ctrl-C: SIGINT, or the console's Ctrl-C event
    Break,      // SIGQUIT, or the console's Ctrl-Break event
    Terminate,  // SIGTERM (a service manager, `kill`, `timeout`); no equivalent on Windows
    Hangup,     // SIGHUP (the terminal closed); no equivalent on Windows
    Kill,       // SIGKILL, or TerminateProcess: no chance to clean up
};

// Whether `request` can be sent on this system.
bool stop_request_available(StopRequest request) noexcept;

class RunningProgram {
public:
    // Starts `program` with `arguments` (argv[0] is `program`), its standard output and error on
    // pipes. A non-empty `temporary_folder` is where the program finds its temporary folder
    // (TMPDIR, or TMP and TEMP on Windows). Throws std::runtime_error when it cannot be started.
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& temporary_folder = {});
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    // A program still running is killed.
    ~RunningProgram();

    // Reads standard output until `done` holds for all read so far, or the output ends (false).
    bool read_output_until(const std::function<bool(const std::string&)>& done);
    const std::string& output() const noexcept { return output_; }

    void request_stop(StopRequest request);
    // The exit status (128 + the signal's number for a signal that ended it), once it has ended.
    int wait_for_end();
    // Whether it has ended within `limit`.
    bool ends_within(std::chrono::milliseconds limit);
    // Standard error, read to its end (wait for the end first).
    std::string errors();

    struct State;

private:
    std::unique_ptr<State> state_;
    std::string output_;
};

// A TCP connection to 127.0.0.1, closed when the object goes away.
class LoopbackConnection {
public:
    // Connects to `port`; connected() says whether it worked.
    explicit LoopbackConnection(std::uint16_t port);
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;
    ~LoopbackConnection();

    bool connected() const noexcept;
    // Sends every byte it can; false when the connection broke.
    bool send(std::string_view bytes);
    // Everything the peer sends until it closes the connection; nothing when `limit` passes first.
    std::optional<std::string> receive_until_closed(std::chrono::milliseconds limit);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tolvane::testing
