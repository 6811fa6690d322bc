// Directory listings, path status, and files created inside an open directory, as the operating
// system gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "file_descriptor.hpp"

namespace tolvane {

// The entries of one directory, one at a time, as raw byte names in the order the file system
// yields them; the entries for the directory itself and its parent are left out. The directory
// is closed when the object goes away.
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
    void* handle_ = nullptr;  // DIR*, kept opaque so the header needs no system headers
};

// Identity of a file on this machine: two paths name the same file when both parts agree.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What the status of a path tells, symbolic links followed.
struct PathStatus {
    bool regular_file = false;
    std::uint64_t size = 0;  // in bytes, as the file system reports it
    FileIdentity identity;
};

// The status of `path`, following symbolic links; nothing when it cannot be read (a missing
// path, a broken link, a link loop, no permission to search a directory on the way).
std::optional<PathStatus> status_following_links(const std::string& path) noexcept;

// Creates the directory `path` and every missing parent, each with the default permissions that
// the umask leaves. A path that already is a directory (or a link to one) is fine. Throws IoError
// ("<message> (os error N)"); a path or parent that exists as something else gives "Not a
// directory (os error 20)".
void create_directories(const std::string& path);

// What a directory entry itself is: a symbolic link is not followed.
enum class EntryKind { RegularFile, Directory, SymbolicLink, Other };

struct EntryStatus {
    EntryKind kind = EntryKind::Other;
    std::uint64_t link_count = 0;  // names the entry's file has in the file system
};

// How DirectoryHandle::write_file treats an existing entry of the same name.
enum class ExistingEntry {
    Refuse,         // the file is created new; any existing entry, even a dangling link, fails (EEXIST)
    ReplaceRegular, // a regular file with no other links is cut to nothing and rewritten in place;
                    // a link is never followed, and anything else fails
};

// An open directory. Names are looked up and files created relative to it, so every name means an
// entry of this very directory even if it is moved, or its path replaced, while the handle is open.
// The names given must be single entries: not empty, not "." or "..", without '/'; anything else
// throws IoError("Invalid argument (os error 22)") before the system is asked.
class DirectoryHandle {
public:
    // Opens the directory at `path` (symbolic links on the way are followed). Throws IoError;
    // something other than a directory gives "Not a directory (os error 20)".
    static DirectoryHandle open(const std::string& path);


    // The entry `name` as it is, a link not followed; nothing when there is no such entry. Throws
    // IoError for any other failure of the lookup.
    std::optional<EntryStatus> entry_status(const std::string& name) const;

    // Writes `bytes` as the whole content of the file `name`, closing it before returning. Throws
    // IoError for a failed create, write or close. With ExistingEntry::ReplaceRegular, an entry
    // that turns out not to be a regular file gives "not a regular file" and one with other links
    // "file has other links", both before a byte of it changes; a FIFO is never waited on.
    void write_file(const std::string& name, std::span<const std::uint8_t> bytes, ExistingEntry existing) const;

private:
    explicit DirectoryHandle(int fd) noexcept : fd_(fd) {}
    FileDescriptor fd_;
};

}  // namespace tolvane
