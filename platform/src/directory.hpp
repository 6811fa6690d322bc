// Directory listings and path status, as the operating system gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace tolvane
