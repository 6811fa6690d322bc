/*
 * Answers two questions about a path by opening it for attributes only, links followed: what its
 * file currently looks like, and what its fully resolved name is. Both functions get a raw handle
 * from open_for_status and must close it themselves on each way out. A path that cannot be opened
 * makes file_stamp throw, while real_path returns nothing.
 */
#include "file_stamp.hpp"

#include <windows.h>

#include "failure.hpp"
#include "windows/system_text.hpp"

namespace tolvane {

namespace {

std::int64_t nanoseconds(LARGE_INTEGER time) { return time.QuadPart * 100; }

// Opened for its attributes only, following links; directories too.
HANDLE open_for_status(const std::string& path) {
    return CreateFileW(wide_from_utf8(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileStamp file_stamp(const std::string& path) {
    const HANDLE file = open_for_status(path);
    if (file == INVALID_HANDLE_VALUE) throw IoError(describe_windows_error(GetLastError()));
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO basic{};
    const bool read = GetFileInformationByHandle(file, &information) &&
                      GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    // Taken before GetFileType and CloseHandle, which may overwrite the thread's last error; it
    // means something only when `read` is false.
    const DWORD error = GetLastError();
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (!read) throw IoError(describe_windows_error(error));
    FileStamp stamp;
    stamp.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    stamp.regular_file = !stamp.directory && type == FILE_TYPE_DISK;
    stamp.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    stamp.device = information.dwVolumeSerialNumber;
    stamp.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    stamp.modified = nanoseconds(basic.LastWriteTime);
    stamp.changed = nanoseconds(basic.ChangeTime);
    return stamp;
}

std::optional<std::string> real_path(const std::string& path) {
    const HANDLE file = open_for_status(path);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    // When the buffer is too small, the result is the size needed with the terminator; on success
    // it leaves the terminator out. A 299-character path thus returns 300 first, then 299, which
    // passes the check below.
    if (length >= resolved.size()) {
        resolved.resize(length);
        length = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    }
    CloseHandle(file);
    if (length == 0 || length >= resolved.size()) return std::nullopt;
    resolved.resize(length);
    // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\x" is "\\server\x".
    if (resolved.starts_with(L"\\\\?\\UNC\\")) {
        // Index 7 is the backslash after "UNC", so one more in front restores the "\\server"
        // start. This prefix is tested first because the shorter "\\?\" matches it too.
        resolved = L"\\" + resolved.substr(7);
    } else if (resolved.starts_with(L"\\\\?\\")) {
        resolved = resolved.substr(4);
    }
    return utf8_from_wide(resolved);
}

}  // namespace tolvane
