#include "directory.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "failure.hpp"

namespace tolvane {
namespace {

DIR* as_dir(void* handle) noexcept { return static_cast<DIR*>(handle); }

bool is_self_or_parent(const char* name) noexcept {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

DirectoryListing DirectoryListing::open(const std::string& path) {
    DIR* dir = nullptr;
    do {
        dir = ::opendir(path.c_str());
    } while (dir == nullptr && errno == EINTR);
    if (dir == nullptr) throw IoError(describe_os_error(errno));
    return DirectoryListing(dir);
}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::closedir(as_dir(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DirectoryListing::~DirectoryListing() {
    if (handle_ != nullptr) ::closedir(as_dir(handle_));
}

std::optional<std::string> DirectoryListing::next() {
    for (;;) {
        // readdir signals the end and an error alike with a null pointer; only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(as_dir(handle_));
        if (entry == nullptr) {
            if (errno != 0) throw IoError(describe_os_error(errno));
            return std::nullopt;
        }
        if (!is_self_or_parent(entry->d_name)) return std::string(entry->d_name);
    }
}

std::optional<PathStatus> status_following_links(const std::string& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    PathStatus status;
    status.regular_file = S_ISREG(info.st_mode);
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return status;
}

}  // namespace tolvane
