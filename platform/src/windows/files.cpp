#include "files.hpp"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "failure.hpp"
#include "wide.hpp"

namespace tolvane {
namespace {

// One ReadFile or WriteFile moves at most this many bytes (its count is a DWORD).
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

[[noreturn]] void throw_last_error() { throw IoError(windows::describe_last_error()); }

// A file open that failed: a folder opened as a file is refused as "access denied", which reads
// as a matter of permissions, so it is reported as a folder, as POSIX systems report it.
[[noreturn]] void throw_open_error(const std::wstring& path) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            throw IoError(describe_os_error(OsError::IsADirectory));
        }
    }
    throw IoError(describe_os_error(static_cast<int>(error)));
}

// A read that meets the end of a file, or a pipe whose writer has closed it, has reached the end.
bool is_end_of_input(DWORD error) noexcept { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

bool starts_with(std::wstring_view text, std::wstring_view prefix) noexcept {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// `wide` made absolute, or nothing when the system cannot make it so.
std::optional<std::wstring> full_path(const std::wstring& wide) {
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::nullopt;
    full.resize(length);
    return full;
}

// A full path in its "\\?\" form ("\\?\UNC\" for a network share).
std::wstring verbatim(std::wstring full) {
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\")) return full;
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace

namespace windows {

std::wstring system_path(std::string_view path) {
    std::wstring wide = widen(path);
    if (wide.empty() || starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return wide;
    // The plain forms fail past MAX_PATH (and CreateDirectoryW 12 characters earlier), counted on
    // the full path, the current directory included.
    constexpr std::size_t PLAIN_LIMIT = MAX_PATH - 12;
    std::optional<std::wstring> full = full_path(wide);
    if (!full || full->size() + 1 < PLAIN_LIMIT) return wide;
    return verbatim(std::move(*full));
}

std::wstring absolute_verbatim_path(std::string_view path) {
    std::optional<std::wstring> full = full_path(widen(path));
    if (!full) throw_last_error();
    return verbatim(std::move(*full));
}

}  // namespace windows

FileDescriptor open_for_reading(const std::string& path) {
    const std::wstring wide = windows::system_path(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw_open_error(wide);
    return FileDescriptor(file);
}

std::optional<std::uint64_t> regular_file_size(NativeHandle file) noexcept {
    if (::GetFileType(file) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

void advise_sequential_reading(NativeHandle) noexcept {
    // The hint is given when a file is opened (FILE_FLAG_SEQUENTIAL_SCAN); the cache manager reads
    // ahead on its own for a file read in order.
}

std::size_t read_some(NativeHandle file, std::uint8_t* out, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(file, out, static_cast<DWORD>(std::min(size, MAX_TRANSFER)), &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (is_end_of_input(error)) return 0;
        throw IoError(describe_os_error(static_cast<int>(error)));
    }
    return got;
}

std::size_t read_some_at(NativeHandle file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    // A positioned read of a file opened for synchronous use moves its position too: it is put
    // back afterwards, so that read_some goes on where it was.
    LARGE_INTEGER position{};
    const LARGE_INTEGER nowhere{};
    if (!::SetFilePointerEx(file, nowhere, &position, FILE_CURRENT)) throw_last_error();
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ::ReadFile(file, out, static_cast<DWORD>(std::min(size, MAX_TRANSFER)), &got, &where) != 0;
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) throw_last_error();
    if (!read) {
        if (is_end_of_input(error)) return 0;
        throw IoError(describe_os_error(static_cast<int>(error)));
    }
    return got;
}

std::size_t write_some(NativeHandle file, std::span<const std::byte> data) {
    DWORD put = 0;
    if (!::WriteFile(file, data.data(), static_cast<DWORD>(std::min(data.size(), MAX_TRANSFER)), &put, nullptr)) {
        throw_last_error();
    }
    return put;
}

void flush_to_disk(NativeHandle file) {
    if (::FlushFileBuffers(file)) return;
    const DWORD error = ::GetLastError();
    // A pipe or a device: nothing to flush.
    if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION) return;
    throw IoError(describe_os_error(static_cast<int>(error)));
}

FileDescriptor OutputFile::create_or_truncate(const std::string& path) {
    const std::wstring wide = windows::system_path(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw_open_error(wide);
    return FileDescriptor(file);
}

}  // namespace tolvane
