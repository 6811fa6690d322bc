/*
 * Thin wrappers over the POSIX file calls: they repeat a call interrupted by a signal and turn
 * other failures into IoError. Opened descriptors are wrapped at once, so their owner closes them,
 * while the reading and writing functions only borrow a handle.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "failure.hpp"

namespace tolvane {

FileDescriptor open_for_reading(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError(describe_os_error(errno));
    return FileDescriptor(fd);
}

std::optional<std::uint64_t> regular_file_size(NativeHandle file) noexcept {
    struct stat info {};
    // For a pipe or device st_size does not tell how much can be read, hence the check of the
    // kind.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

void advise_sequential_reading(NativeHandle file) noexcept { ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL); }

std::size_t read_some(NativeHandle file, std::uint8_t* out, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(file, out, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw IoError(describe_os_error(errno));
    }
}

std::size_t read_some_at(NativeHandle file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    for (;;) {
        // pread takes its own offset, so it neither uses nor moves the position that read
        // advances.
        const ssize_t got = ::pread(file, out, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw IoError(describe_os_error(errno));
    }
}

std::size_t write_some(NativeHandle file, std::span<const std::byte> data) {
    for (;;) {
        const ssize_t put = ::write(file, data.data(), data.size());
        // May be less than data.size(); going on with the rest is the caller's part.
        if (put >= 0) return static_cast<std::size_t>(put);
        if (errno != EINTR) throw IoError(describe_os_error(errno));
    }
}

void flush_to_disk(NativeHandle file) {
    int result;
    do {
        result = ::fsync(file);
    } while (result != 0 && errno == EINTR);
    // fsync gives EINVAL for a descriptor that cannot be synchronised, such as a pipe.
    if (result != 0 && errno != EINVAL) throw IoError(describe_os_error(errno));
}

FileDescriptor OutputFile::create_or_truncate(const std::string& path) {
    int fd;
    do {
        // O_TRUNC empties an existing file right at the open, before anything is written; 0666
        // applies only to a new file and is reduced by the umask.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError(describe_os_error(errno));
    return FileDescriptor(fd);
}

}  // namespace tolvane
