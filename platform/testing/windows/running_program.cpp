/*
 * Keeps a child process running in the background while a test reads its output, and talks to it
 * over a loopback TCP connection. The constructor starts the child on two pipes and keeps the
 * process handle and the reading ends in State; the other methods work on those until the
 * destructor closes them. The exit code is read once, in wait_for_end(), and its presence in State
 * tells the rest that the process has ended. LoopbackConnection stands apart and holds just one
 * socket.
 */
#include "running_program.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "process_runner.hpp"
#include "text.hpp"

namespace tolvane::testing {
namespace {

std::wstring wide(std::string_view text) {
    const std::u16string utf16 = utf16_from_utf8(text);
    return std::wstring(utf16.begin(), utf16.end());
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(::GetLastError()));
}

// Sets an environment variable of this process for the life of the object (children started
// meanwhile inherit it), then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        // Windows limits a variable's value to 32767 characters, so this holds the longest one
        // with its terminator.
        wchar_t old[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, old, 32768);
        if (length > 0 && length < 32768) old_ = std::wstring(old, length);
        had_ = length > 0;
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    // A null value deletes the variable, which is how one that was not set before is put back.
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

}  // namespace

struct RunningProgram::State {
    HANDLE process = nullptr;
    DWORD process_id = 0;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    // Empty until the exit code has been read; the destructor kills the process only while it is
    // empty.
    std::optional<int> status;
};

// A console control event reaches only a program that shares a console with the sender; the
// tests' programs run without one (under CTest, and under Wine), so only the forced end is sure.
bool stop_request_available(StopRequest request) noexcept { return request == StopRequest::Kill; }

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::filesystem::path& temporary_folder)
    : state_(std::make_unique<State>()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_write = nullptr;
    HANDLE err_write = nullptr;
    if (!::CreatePipe(&state_->out, &out_write, &inherit, 0)) fail("CreatePipe");
    if (!::CreatePipe(&state_->err, &err_write, &inherit, 0)) fail("CreatePipe");
    ::SetHandleInformation(state_->out, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(state_->err, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    std::u16string line = quote_command_line_argument(utf16_from_utf8(program));
    for (const std::string& argument : arguments) {
        line += u' ';
        line += quote_command_line_argument(utf16_from_utf8(argument));
    }
    std::wstring command(line.begin(), line.end());
    // The child takes a copy of this process's environment when it is created, so the changed
    // values are needed only until the constructor is left. They are put back on a throw as well.
    std::optional<ScopedVariable> tmp;
    std::optional<ScopedVariable> temp;
    if (!temporary_folder.empty()) {
        tmp.emplace(L"TMP", temporary_folder.wstring());
        temp.emplace(L"TEMP", temporary_folder.wstring());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    // A group of its own, so that a Ctrl-Break event reaches this program alone.
    const BOOL started = ::CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                          CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &process);
    // Taken before the CloseHandle calls, which may replace the thread's last error. Closing the
    // writing ends here lets the pipes end when the child's own copies are closed.
    const DWORD error = ::GetLastError();
    ::CloseHandle(out_write);
    ::CloseHandle(err_write);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    // No destructor runs for an object whose constructor throws, and State does not close its
    // handles, so the reading ends are closed by hand.
    if (!started) {
        ::CloseHandle(state_->out);
        ::CloseHandle(state_->err);
        throw std::runtime_error("CreateProcessW failed, error " + std::to_string(error));
    }
    ::CloseHandle(process.hThread);
    state_->process = process.hProcess;
    state_->process_id = process.dwProcessId;
}

RunningProgram::~RunningProgram() {
    if (!state_->status) {
        ::TerminateProcess(state_->process, 1);
        // TerminateProcess returns before the process is gone. Waiting means it no longer holds
        // its files open when a test goes on to delete them.
        wait_for_end();
    }
    ::CloseHandle(state_->process);
    ::CloseHandle(state_->out);
    ::CloseHandle(state_->err);
}

bool RunningProgram::read_output_until(const std::function<bool(const std::string&)>& done) {
    // The condition is checked before each read, so text kept from earlier calls can satisfy it
    // without blocking. Otherwise ReadFile waits, with no time limit, until the child writes
    // something or its output ends.
    while (!done(output_)) {
        char buffer[256];
        DWORD got = 0;
        if (!::ReadFile(state_->out, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
        output_.append(buffer, got);
    }
    return true;
}

void RunningProgram::request_stop(StopRequest request) {
    // Apart from Break, every request ends the process at once with exit code 1.
    if (request == StopRequest::Break) {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, state_->process_id);
    } else {
        ::TerminateProcess(state_->process, 1);
    }
}

int RunningProgram::wait_for_end() {
    if (!state_->status) {
        ::WaitForSingleObject(state_->process, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(state_->process, &code);
        // Kept so that later calls return the same status without waiting again.
        state_->status = static_cast<int>(code);
    }
    return *state_->status;
}

bool RunningProgram::ends_within(std::chrono::milliseconds limit) {
    if (state_->status) return true;
    if (::WaitForSingleObject(state_->process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return false;
    // The process has already ended, so this returns at once and just records the status. After a
    // timeout the status stays empty and the caller may ask again.
    wait_for_end();
    return true;
}

std::string RunningProgram::errors() {
    // Reading takes the bytes off the pipe, so a second call gives empty text.
    std::string text;
    char buffer[256];
    DWORD got = 0;
    while (::ReadFile(state_->err, buffer, sizeof buffer, &got, nullptr) && got != 0) text.append(buffer, got);
    return text;
}

struct LoopbackConnection::State {
    SOCKET socket = INVALID_SOCKET;
};

LoopbackConnection::LoopbackConnection(std::uint16_t port) : state_(std::make_unique<State>()) {
    // Winsock has to be started before any socket call. The static runs this once for the whole
    // process and remembers whether it worked.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::closesocket(s);
        return;
    }
    // Set only after connect() has succeeded; each earlier return leaves INVALID_SOCKET, which
    // connected() reports as false and the destructor skips.
    state_->socket = s;
}

LoopbackConnection::~LoopbackConnection() {
    if (state_->socket != INVALID_SOCKET) ::closesocket(state_->socket);
}

bool LoopbackConnection::connected() const noexcept { return state_->socket != INVALID_SOCKET; }

bool LoopbackConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The system call takes its length as an int, so a piece is at most 1048576 bytes: 3000000
        // bytes go as 1048576, 1048576 and 902848 if each piece is taken whole. When fewer are
        // taken, the loop goes on from the first unsent byte.
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        const int sent = ::send(state_->socket, bytes.data(), chunk, 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::optional<std::string> LoopbackConnection::receive_until_closed(std::chrono::milliseconds limit) {
    std::string text;
    // One deadline covers the whole exchange, so a peer that sends a little at a time cannot
    // stretch the limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // The time left is cut to whole milliseconds, so less than one counts as passed.
        if (left.count() <= 0) return std::nullopt;
        WSAPOLLFD wait{state_->socket, POLLRDNORM, 0};
        if (::WSAPoll(&wait, 1, static_cast<INT>(left.count())) <= 0) return std::nullopt;
        char buffer[4096];
        const int got = ::recv(state_->socket, buffer, sizeof buffer, 0);
        // Zero means that the peer closed the connection. A negative result, such as a reset, also
        // ends the loop and returns the text received so far.
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace tolvane::testing
