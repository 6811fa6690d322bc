/*
 * Runs a child process to its end and returns what it wrote and its exit code. run() quotes the
 * program and its arguments into one UTF-16 command line for run_command_line(), which makes the
 * pipes, starts the child, closes its own writing ends, drains both pipes and only then waits for
 * the exit. A failure to set up or start the child is thrown as std::runtime_error with the
 * system's error number.
 */
#include "process_runner.hpp"

#include <windows.h>

#include <random>
#include <stdexcept>
#include <thread>

#include "text.hpp"

namespace tolvane::testing {
namespace {

std::wstring wide(std::string_view text) {
    const std::u16string utf16 = utf16_from_utf8(text);
    return std::wstring(utf16.begin(), utf16.end());
}

// Closed when the object goes away.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null; turning it into null
    // leaves reset() a single value to test.
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        if (value != nullptr) ::CloseHandle(value);
        value = nullptr;
    }
};

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(::GetLastError()));
}

// A pipe whose writing end the child inherits.
void make_pipe(Handle& read_end, Handle& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &inherit, 0)) fail("CreatePipe");
    // Stored before the next call can throw, so that the caller's Handle objects close both ends
    // if it does.
    read_end.value = r;
    write_end.value = w;
    // The attributes above made both ends inheritable, so the reading end is taken back out.
    if (!::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0)) fail("SetHandleInformation");
}

HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("CreateFileW");
    return file;
}

// Reads until ReadFile fails or gives nothing, which happens once the last writing handle is
// closed. A writing end left open in this process would therefore block it forever.
void drain(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) sink.append(buffer, got);
}

}  // namespace

std::u16string quote_command_line_argument(std::u16string_view argument) {
    // The rules by which the C runtime and CommandLineToArgvW split a command line: an argument
    // with no blank and no quote stands as it is; otherwise it is quoted, a quote inside is
    // escaped with a backslash, and the backslashes right before a quote (the closing one
    // included) are doubled.
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos) {
        return std::u16string(argument);
    }
    // An empty argument gets here too and becomes a bare pair of quotes; without them it would
    // vanish from the command line.
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // One backslash before a quote becomes three: two that stand for the backslash itself
            // and one that escapes the quote.
            quoted.append(backslashes * 2 + 1, u'\\');
        } else {
            quoted.append(backslashes, u'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

RunResult run_command_line(const std::string& program, const std::u16string& command_line,
                           const RunOptions& options) {
    Handle out_read, out_write, err_read, err_write;
    make_pipe(out_read, out_write);
    make_pipe(err_read, err_write);
    Handle out_file, err_file;
    if (!options.stdout_path.empty()) out_file.value = inheritable_file(options.stdout_path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!options.stderr_path.empty()) err_file.value = inheritable_file(options.stderr_path, GENERIC_WRITE, CREATE_ALWAYS);
    Handle input(inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.value;
    // With a file given, the child writes there and the matching text in the result stays empty,
    // though its pipe is still made and drained.
    startup.hStdOutput = out_file.value != nullptr ? out_file.value : out_write.value;
    startup.hStdError = err_file.value != nullptr ? err_file.value : err_write.value;
    // CreateProcessW may write into the command line it is given, so it gets a buffer of its own.
    std::wstring line(command_line.begin(), command_line.end());
    const std::wstring application = wide(program);
    const std::wstring directory = options.working_directory.wstring();
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
        fail("CreateProcessW");
    }
    const Handle process_handle(process.hProcess);
    const Handle thread_handle(process.hThread);
    // The child holds the writing ends now: with the parent's closed, each pipe ends with the child.
    out_write.reset();
    err_write.reset();
    out_file.reset();
    err_file.reset();

    RunResult result;
    // Both pipes are read at the same time: a child that fills one pipe's buffer stops until
    // somebody reads it, so reading them in turn could leave both processes waiting for each
    // other.
    std::thread out_reader([&] { drain(out_read.value, result.out); });
    drain(err_read.value, result.err);
    out_reader.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.hProcess, &code)) fail("GetExitCodeProcess");
    // Codes above the int range come out negative: 0xC0000005 (an access violation) is
    // -1073741819.
    result.status = static_cast<int>(code);
    return result;
}

RunResult run(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options) {
    std::u16string line = quote_command_line_argument(utf16_from_utf8(program));
    for (const std::string& argument : arguments) {
        line += u' ';
        line += quote_command_line_argument(utf16_from_utf8(argument));
    }
    return run_command_line(program, line, options);
}

ScratchDir::ScratchDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("tolvane-test-" + std::to_string(random()));
        std::error_code error;
        // True only when this call made the directory, so one that already exists is never taken
        // over. A taken name and an error both lead to another random name.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

}  // namespace tolvane::testing
