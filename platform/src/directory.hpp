// Directory listings, path status, and files created inside an open directory, as the operating
// system gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "file_descriptor.hpp"

namespace tolvane {

// The entries of one directory, one at a time, as raw byte names in the order the file system
// yields them (on Windows the UTF-16 names converted by utf8_from_utf16); the entries for the
// directory itself and its parent are left out. The directory is closed when the object goes
// away.
class DirectoryListing {
public:
    // Open `path` for listing. Throws IoError ("<message> (os error N)").
    static DirectoryListing open(const std::string& path);

    DirectoryListing(DirectoryListing&& other) noexcept;
    DirectoryListing& operator=(DirectoryListing&& other) noexcept;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing();

    // The next entry's name, or nothing at the end of the listing. Throws IoError when the
    // system reports an error instead of the next entry.
    std::optional<std::string> next();

private:
    explicit DirectoryListing(void* handle) noexcept : handle_(handle) {}
    static void close(void* handle) noexcept;  // each system's own; nothing for nullptr
    void* handle_ = nullptr;  // DIR*, or the Windows search state; opaque so the header needs no system headers
};

// Identity of a file on this machine: two paths name the same file when both parts agree (the
// device and inode numbers; on Windows the volume serial number and the file index).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a file or directory entry is (a symbolic link, or on Windows any reparse point, when the
// link itself is asked about).
enum class EntryKind { RegularFile, Directory, SymbolicLink, Other };

// What the status of a path or a directory entry tells.
struct PathStatus {
    EntryKind kind = EntryKind::Other;
    bool regular_file = false;     // kind is EntryKind::RegularFile
    std::uint64_t size = 0;        // in bytes, as the file system reports it
    FileIdentity identity;
    unsigned permissions = 0;      // the mode's permission bits (on Windows 0666, or 0444 when read-only)
    std::uint64_t link_count = 0;  // names the file has in the file system
    std::int64_t modified = 0;     // nanoseconds of the last change of the content
    std::int64_t changed = 0;      // nanoseconds of the last change of the entry; no program sets it back
    friend bool operator==(const PathStatus&, const PathStatus&) = default;
};

// The status of `path`, following symbolic links. Throws IoError ("<message> (os error N)").
PathStatus path_status(const std::string& path);

// The same, or nothing when it cannot be read (a missing path, a broken link, a link loop, no
// permission to search a directory on the way).
std::optional<PathStatus> status_following_links(const std::string& path) noexcept;

// The same for the entry `path` names itself: a symbolic link at its end is not followed.
std::optional<PathStatus> status_not_following_links(const std::string& path) noexcept;

// The absolute path of what `path` names, every link on the way and at the end resolved (on
// Windows in its "\\?\" form); nothing when it names nothing.
std::optional<std::string> real_path(const std::string& path);

// The longest entry name that every supported file system takes, in bytes.
inline constexpr std::size_t MAX_ENTRY_NAME_BYTES = 255;

// Throws IoError(describe_os_error(OsError::InvalidArgument)) unless `name` is one entry of a
// directory (see DirectoryHandle).
void require_entry_name(const std::string& name);

// Creates the directory `path`, whose parent exists. A path that already is a directory (or a link
// to one) is fine; one that exists as something else gives describe_os_error(OsError::
// NotADirectory). Throws IoError ("<message> (os error N)").
void create_directory(const std::string& path);

// Creates the directory `path` and every missing parent, each with the default permissions that
// the umask leaves. A path that already is a directory (or a link to one) is fine. Throws IoError
// ("<message> (os error N)"); a path or parent that exists as something else gives
// describe_os_error(OsError::NotADirectory), "Not a directory (os error 20)" on Linux. On Windows
// a drive, network share or device prefix of the path is never created.
void create_directories(const std::string& path);

// An open directory. Names are looked up and files created relative to it, so every name means an
// entry of this very directory even if it is moved, or its path replaced, while the handle is open.
// On Windows the directory is held open without sharing its deletion, so that neither it nor any
// directory above it can be renamed or removed while the handle lives, and names are joined to
// its full path, taken when it was opened.
// The names given must be single entries: not empty, not "." or "..", without '/' (on Windows
// also without '\' or ':'); anything else throws IoError(describe_os_error(OsError::
// InvalidArgument)), "Invalid argument (os error 22)" on Linux, before the system is asked.
class DirectoryHandle {
public:
    // Opens the directory at `path` (symbolic links on the way are followed). Throws IoError;
    // something other than a directory gives describe_os_error(OsError::NotADirectory).
    static DirectoryHandle open(const std::string& path);

    DirectoryHandle(DirectoryHandle&&) noexcept = default;
    DirectoryHandle& operator=(DirectoryHandle&&) noexcept = default;

    NativeHandle native_handle() const noexcept { return fd_.get(); }

    // Creates the file `name`, which must not exist in any form (a dangling link included), for
    // writing, with `permissions` when given (on Windows only the owner's write bit counts: without
    // it the file is read-only). Nothing when the name is taken. Throws IoError.
    std::optional<FileDescriptor> create_new_file(const std::string& name, std::optional<unsigned> permissions) const;

    // Gives the entry `from` the name `to`. With `replace` an entry called `to` is replaced in one
    // step (on Windows: MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH; a
    // file that another program holds open without sharing its deletion fails, and stays as it
    // was); without, an existing `to` fails ("File exists (os error 17)" on Linux, ERROR_ALREADY_EXISTS
    // on Windows). Throws IoError.
    void rename_entry(const std::string& from, const std::string& to, bool replace) const;

    // Removes the file `name`, quietly: nothing is reported when it fails.
    void remove_file(const std::string& name) const noexcept;

    // The entry `name` as it is, a link not followed; nothing when there is no such entry. Throws
    // IoError for any other failure of the lookup.
    std::optional<PathStatus> entry_status(const std::string& name) const;

private:
    DirectoryHandle(FileDescriptor fd, std::string path) noexcept : fd_(std::move(fd)), path_(std::move(path)) {}
    FileDescriptor fd_;
    std::string path_;  // Windows: the full path the names are joined to; unused on POSIX systems
};

}  // namespace tolvane
