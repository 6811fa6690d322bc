/*
 * Lists directories, reports what a path or entry is, and creates, renames and removes entries of
 * an open directory. A listing hands out names one at a time until next() returns nothing. A
 * DirectoryHandle resolves its path once and gives its descriptor to the *at calls, so later
 * operations stay in that directory even if its path is renamed meanwhile. Every status query
 * fills its result through status_of, whichever stat call supplied the data.
 */
#include "directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "failure.hpp"
#include "files.hpp"

namespace tolvane {
namespace {

// What a file's mode says it is.
EntryKind kind_of(mode_t mode) noexcept {
    if (S_ISREG(mode)) return EntryKind::RegularFile;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISLNK(mode)) return EntryKind::SymbolicLink;
    return EntryKind::Other;
}

DIR* as_dir(void* handle) noexcept { return static_cast<DIR*>(handle); }

bool is_self_or_parent(const char* name) noexcept {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

PathStatus status_of(const struct stat& info) noexcept {
    PathStatus status;
    status.kind = kind_of(info.st_mode);
    status.regular_file = status.kind == EntryKind::RegularFile;
    // st_size is signed; a negative value would turn into a huge unsigned one, so it counts as 0.
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    status.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    // Keeps the nine permission bits plus set-user-ID, set-group-ID and sticky, and drops the file
    // type: 0100644 becomes 0644.
    status.permissions = static_cast<unsigned>(info.st_mode & 07777);
    status.link_count = static_cast<std::uint64_t>(info.st_nlink);
    // Whole nanoseconds since the epoch: 2 s and 5 ns give 2000000005. Widening to 64 bits comes
    // before the multiplication, so a narrower time_t cannot overflow in it.
    status.modified = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    status.changed = std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
    return status;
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

void DirectoryListing::close(void* handle) noexcept {
    if (handle != nullptr) ::closedir(as_dir(handle));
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
        // The name is copied because the entry's storage may be overwritten by the next readdir or
        // freed by closedir.
        if (!is_self_or_parent(entry->d_name)) return std::string(entry->d_name);
    }
}

PathStatus path_status(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw IoError(describe_os_error(errno));
    return status_of(info);
}

std::optional<PathStatus> status_following_links(const std::string& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return status_of(info);
}

// lstat describes a symbolic link itself, so a dangling link still has a status here, while
// status_following_links returns nothing for it.
std::optional<PathStatus> status_not_following_links(const std::string& path) noexcept {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return status_of(info);
}

std::optional<std::string> real_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence std::free as the
    // deleter; it also frees the text if building the string throws.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// An existing directory counts as made, whatever the system answered (a read-only file system or
// a parent without write permission may say so instead of "exists").
void create_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    // Saved because the stat below may overwrite errno, and the failure to report is that of
    // mkdir.
    const int error = errno;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    // EEXIST at this point means the name is taken by something that is not a directory, or by a
    // link that leads to none, so "not a directory" tells the caller more than "exists".
    throw IoError(describe_os_error(error == EEXIST ? ENOTDIR : error));
}

DirectoryHandle DirectoryHandle::open(const std::string& path) {
    int fd;
    do {
        // O_DIRECTORY makes the open fail on anything but a directory, and O_CLOEXEC keeps the
        // descriptor out of programs started later.
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError(describe_os_error(errno));
    return DirectoryHandle(FileDescriptor(fd), std::string());
}

std::optional<PathStatus> DirectoryHandle::entry_status(const std::string& name) const {
    require_entry_name(name);
    struct stat info {};
    if (::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only a missing entry is an ordinary answer; other failures, such as a denied search
        // permission, throw so that they are not mistaken for absence.
        if (errno == ENOENT) return std::nullopt;
        throw IoError(describe_os_error(errno));
    }
    return status_of(info);
}

std::optional<FileDescriptor> DirectoryHandle::create_new_file(const std::string& name,
                                                             std::optional<unsigned> permissions) const {
    require_entry_name(name);
    int fd;
    do {
        // O_EXCL makes the check and the creation one step: an existing name, even a dangling
        // symbolic link, fails with EEXIST and is neither opened nor truncated.
        fd = ::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) return std::nullopt;
        throw IoError(describe_os_error(errno));
    }
    FileDescriptor file(fd);
    // The mode given to openat is cut by the umask (0666 under 022 gives 0644), so exact
    // permissions need a separate fchmod.
    if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0) {
        // Kept before unlinkat can change errno. The new file is removed so that a failed call
        // leaves no entry behind, and `file` closes the descriptor during the throw.
        const int error = errno;
        ::unlinkat(fd_.get(), name.c_str(), 0);
        throw IoError(describe_os_error(error));
    }
    return file;
}

void DirectoryHandle::rename_entry(const std::string& from, const std::string& to, bool replace) const {
    require_entry_name(from);
    require_entry_name(to);
    if (replace) {
        if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0) throw IoError(describe_os_error(errno));
        return;
    }
    // With RENAME_NOREPLACE the kernel itself refuses a taken name, which leaves no gap between a
    // check and the rename.
    if (::renameat2(fd_.get(), from.c_str(), fd_.get(), to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL) throw IoError(describe_os_error(errno));
    // A file system without that kind of rename: a new link fails just as well on an existing name.
    if (::linkat(fd_.get(), from.c_str(), fd_.get(), to.c_str(), 0) != 0) throw IoError(describe_os_error(errno));
    ::unlinkat(fd_.get(), from.c_str(), 0);
}

void DirectoryHandle::remove_file(const std::string& name) const noexcept {
    ::unlinkat(fd_.get(), name.c_str(), 0);
}

}  // namespace tolvane
