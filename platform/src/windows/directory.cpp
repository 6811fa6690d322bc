#include "directory.hpp"

#include <windows.h>

#include <variant>

#include "failure.hpp"
#include "files.hpp"
#include "paths.hpp"
#include "wide.hpp"

namespace tolvane {
namespace {

[[noreturn]] void throw_error(DWORD error) { throw IoError(describe_os_error(static_cast<int>(error))); }

[[noreturn]] void throw_last_error() { throw_error(::GetLastError()); }

bool is_missing(DWORD error) noexcept { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What a directory search holds between two entries.
struct Search {
    HANDLE find = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE: a directory without entries
    WIN32_FIND_DATAW data{};
    bool pending = false;  // `data` holds an entry not yet handed out
};

void close_search(void* handle) noexcept {
    auto* search = static_cast<Search*>(handle);
    if (search == nullptr) return;
    if (search->find != INVALID_HANDLE_VALUE) ::FindClose(search->find);
    delete search;
}

bool is_directory(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_self_or_parent(const wchar_t* name) noexcept {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) noexcept {
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// A file time (units of 100 nanoseconds since 1601) as nanoseconds since 1970, as POSIX systems
// count: counted from 1601 they would not fit.
std::int64_t unix_nanoseconds(LARGE_INTEGER time) noexcept {
    constexpr std::int64_t FROM_1601_TO_1970 = 116444736000000000;
    return (time.QuadPart - FROM_1601_TO_1970) * 100;
}

// The status of the file or directory open as `handle`; a link at its end was opened itself
// (FILE_FLAG_OPEN_REPARSE_POINT) when `link_itself`. Nothing when the system cannot tell it.
std::optional<PathStatus> status_of(HANDLE handle, bool link_itself) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
        return std::nullopt;
    }
    PathStatus status;
    if (link_itself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        status.kind = EntryKind::SymbolicLink;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.kind = EntryKind::Directory;
    } else if (::GetFileType(handle) == FILE_TYPE_DISK) {
        status.kind = EntryKind::RegularFile;
    }
    status.regular_file = status.kind == EntryKind::RegularFile;
    status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.identity = identity_of(info);
    status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
    status.link_count = info.nNumberOfLinks;
    status.modified = unix_nanoseconds(times.LastWriteTime);
    status.changed = unix_nanoseconds(times.ChangeTime);
    return status;
}

// Opens `path` for its attributes only, directories too; a link at its end is followed or not.
// Nothing is shared away: the attributes can be read even of a file that another program holds
// open without sharing.
HANDLE open_for_status(const std::wstring& path, bool follow) noexcept {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
}

// The status of what `path` names, or the system's error code.
std::variant<PathStatus, DWORD> read_status(const std::string& path, bool follow) {
    const HANDLE handle = open_for_status(windows::system_path(path), follow);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    const FileDescriptor file(handle);
    if (std::optional<PathStatus> status = status_of(handle, !follow)) return *status;
    return ::GetLastError();
}

std::optional<PathStatus> status_or_nothing(const std::string& path, bool follow) noexcept {
    try {
        std::variant<PathStatus, DWORD> status = read_status(path, follow);
        if (const auto* found = std::get_if<PathStatus>(&status)) return *found;
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

// The full path of the file or directory open as `handle`, links resolved, in its "\\?\" form;
// nothing when the system cannot tell it (Wine cannot for paths past MAX_PATH).
std::optional<std::wstring> final_path_of(HANDLE handle) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length + 1);
    }
}

}  // namespace

DirectoryListing DirectoryListing::open(const std::string& path) {
    if (path.empty()) throw_error(ERROR_PATH_NOT_FOUND);
    std::wstring pattern = windows::system_path(path);
    const std::wstring directory = pattern;
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    auto* search = new Search;
    search->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &search->data, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH);
    if (search->find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // The root of a drive has no "." and "..": when it holds nothing, the search finds nothing.
        if (!(error == ERROR_FILE_NOT_FOUND && is_directory(directory))) {
            delete search;
            throw_error(error == ERROR_INVALID_NAME ? static_cast<DWORD>(os_error_number(OsError::NotADirectory)) : error);
        }
    } else {
        search->pending = true;
    }
    return DirectoryListing(search);
}

void DirectoryListing::close(void* handle) noexcept { close_search(handle); }

std::optional<std::string> DirectoryListing::next() {
    auto* search = static_cast<Search*>(handle_);
    if (search->find == INVALID_HANDLE_VALUE) return std::nullopt;
    for (;;) {
        if (!search->pending) {
            if (!::FindNextFileW(search->find, &search->data)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_NO_MORE_FILES) return std::nullopt;
                throw_error(error);
            }
        }
        search->pending = false;
        if (!is_self_or_parent(search->data.cFileName)) return windows::narrow(search->data.cFileName);
    }
}

PathStatus path_status(const std::string& path) {
    std::variant<PathStatus, DWORD> status = read_status(path, true);
    if (const auto* error = std::get_if<DWORD>(&status)) throw_error(*error);
    return std::get<PathStatus>(status);
}

std::optional<PathStatus> status_following_links(const std::string& path) noexcept {
    return status_or_nothing(path, true);
}

std::optional<PathStatus> status_not_following_links(const std::string& path) noexcept {
    return status_or_nothing(path, false);
}

std::optional<std::string> real_path(const std::string& path) {
    const HANDLE handle = open_for_status(windows::system_path(path), true);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const FileDescriptor file(handle);
    const std::optional<std::wstring> final_path = final_path_of(handle);
    return windows::narrow(final_path ? *final_path : windows::absolute_verbatim_path(path));
}

// An existing directory counts as made, whatever the system answered.
void create_directory(const std::string& path) {
    if (path.empty()) throw_error(ERROR_PATH_NOT_FOUND);
    const std::wstring wide = windows::system_path(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return;
    const DWORD error = ::GetLastError();
    if (is_directory(wide)) return;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw IoError(describe_os_error(OsError::NotADirectory));
    throw_error(error);
}

DirectoryHandle DirectoryHandle::open(const std::string& path) {
    // Held without FILE_SHARE_DELETE: the directory cannot be renamed or removed, nor can any
    // directory above it, while the handle is open, so its path keeps naming it.
    const HANDLE handle = ::CreateFileW(windows::system_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw_last_error();
    FileDescriptor directory(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) throw_last_error();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw IoError(describe_os_error(OsError::NotADirectory));
    // The path of the directory actually opened, links resolved.
    // (Where the system cannot tell it, the path as given, made absolute: the handle held open
    // keeps it naming this directory all the same.)
    const std::optional<std::wstring> final_path = final_path_of(handle);
    std::wstring full = final_path ? *final_path : windows::absolute_verbatim_path(path);
    while (!full.empty() && full.back() == L'\\') full.pop_back();
    return DirectoryHandle(std::move(directory), windows::narrow(full));
}

namespace {

std::wstring entry_path(const std::string& directory, const std::string& name) {
    return windows::widen(directory) + L'\\' + windows::widen(name);
}

}  // namespace

std::optional<PathStatus> DirectoryHandle::entry_status(const std::string& name) const {
    require_entry_name(name);
    const HANDLE handle = open_for_status(entry_path(path_, name), false);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (is_missing(error)) return std::nullopt;
        throw_error(error);
    }
    const FileDescriptor entry(handle);
    std::optional<PathStatus> status = status_of(handle, true);
    if (!status) throw_last_error();
    return status;
}

std::optional<FileDescriptor> DirectoryHandle::create_new_file(const std::string& name,
                                                             std::optional<unsigned> permissions) const {
    require_entry_name(name);
    const DWORD attributes =
        permissions && (*permissions & 0200u) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    const HANDLE handle =
        ::CreateFileW(entry_path(path_, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::nullopt;
        throw_error(error);
    }
    return FileDescriptor(handle);
}

void DirectoryHandle::rename_entry(const std::string& from, const std::string& to, bool replace) const {
    require_entry_name(from);
    require_entry_name(to);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExW(entry_path(path_, from).c_str(), entry_path(path_, to).c_str(), flags)) throw_last_error();
}

void DirectoryHandle::remove_file(const std::string& name) const noexcept {
    try {
        // A read-only file (one that replaces a read-only file) cannot be deleted as it is.
        const std::wstring path = entry_path(path_, name);
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    } catch (const std::bad_alloc&) {
        // Nothing is reported.
    }
}

}  // namespace tolvane
