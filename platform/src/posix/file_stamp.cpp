/*
 * Takes a file's kind, size, identity and times from a single stat call, which follows symbolic
 * links, and resolves paths to their absolute form.
 */
#include "file_stamp.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "failure.hpp"

namespace tolvane {

FileStamp file_stamp(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw IoError(describe_os_error(errno));
    FileStamp stamp;
    stamp.regular_file = S_ISREG(status.st_mode);
    stamp.directory = S_ISDIR(status.st_mode);
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.file = static_cast<std::uint64_t>(status.st_ino);
    stamp.modified = std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
    // The time of the last status change, not of creation; it moves even when a program sets the
    // modification time back.
    stamp.changed = std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

std::optional<std::string> real_path(const std::string& path) {
    // realpath requires a caller's buffer to hold at least PATH_MAX bytes.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

}  // namespace tolvane
