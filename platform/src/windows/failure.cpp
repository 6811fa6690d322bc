#include "failure.hpp"

#include <windows.h>

#include "wide.hpp"

namespace tolvane {
namespace {

// "An operation is not supported on a directory." (newer than the headers at hand).
constexpr DWORD ERROR_DIRECTORY_NOT_SUPPORTED_CODE = 336;

// The system's message for `code` in `language`, or nothing when it has none in that language.
std::wstring system_message(DWORD code, WORD language) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message;
    if (length != 0 && buffer != nullptr) message.assign(buffer, length);
    if (buffer != nullptr) ::LocalFree(buffer);
    return message;
}

}  // namespace

std::string describe_os_error(int error_number) {
    const auto code = static_cast<DWORD>(error_number);
    // English first, so that reports read the same on every machine; then whatever the system has.
    std::wstring message = system_message(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (message.empty()) message = system_message(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    if (message.empty()) message = system_message(code, 0);
    // Only the line break goes: the message keeps its own final period.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    // Systems older than the code (and Wine) have no text for it: Windows' own words stand in.
    if (message.empty() && code == ERROR_DIRECTORY_NOT_SUPPORTED_CODE) {
        message = L"An operation is not supported on a directory.";
    }
    std::string text = message.empty() ? std::string("Unknown error") : windows::narrow(message);
    return text + " (os error " + std::to_string(error_number) + ")";
}

int os_error_number(OsError error) noexcept {
    switch (error) {
        case OsError::InvalidArgument: return ERROR_INVALID_NAME;
        case OsError::NotADirectory: return ERROR_DIRECTORY;
        case OsError::IsADirectory: return static_cast<int>(ERROR_DIRECTORY_NOT_SUPPORTED_CODE);
        case OsError::FileExists: return ERROR_FILE_EXISTS;
    }
    return ERROR_INVALID_PARAMETER;
}

namespace windows {

std::string describe_last_error() { return describe_os_error(static_cast<int>(::GetLastError())); }

}  // namespace windows

}  // namespace tolvane
