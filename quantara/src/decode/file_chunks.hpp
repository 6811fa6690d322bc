// A file read a piece at a time, for the decoders that hand their rows on as they decode them:
// the file is never held whole. Failures are those of tolvane::read_whole_file, with the same
// texts.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "failure.hpp"
#include "file_descriptor.hpp"

namespace quantara {

class FileChunks {
public:
    // Opens `path`. Throws tolvane::IoError; a regular file of more than `max_bytes` bytes is
    // refused here, before anything is read.
    FileChunks(const std::string& path, std::uint64_t max_bytes) : max_bytes_(max_bytes) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) throw tolvane::IoError(tolvane::describe_os_error(errno));
        fd_ = tolvane::FileDescriptor(fd);
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
            if (static_cast<std::uint64_t>(info.st_size) > max_bytes) too_large();
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }

    // Up to `size` of the next bytes into `out`; 0 only at the end of the file. Throws IoError,
    // also when the bytes read pass `max_bytes`.
    std::size_t read(std::uint8_t* out, std::size_t size) {
        for (;;) {
            const ssize_t got = ::read(fd_.get(), out, size);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw tolvane::IoError(tolvane::describe_os_error(errno));
            }
            total_ += static_cast<std::uint64_t>(got);
            if (total_ > max_bytes_) too_large();
            return static_cast<std::size_t>(got);
        }
    }

    // Fills `out` with the next `size` bytes, or as many as are left; the count read.
    std::size_t read_full(std::uint8_t* out, std::size_t size) {
        std::size_t used = 0;
        while (used < size) {
            const std::size_t got = read(out + used, size - used);
            if (got == 0) break;
            used += got;
        }
        return used;
    }

private:
    [[noreturn]] void too_large() const {
        throw tolvane::IoError("file is larger than " + std::to_string(max_bytes_) + " bytes");
    }

    tolvane::FileDescriptor fd_;
    std::uint64_t max_bytes_;
    std::uint64_t total_ = 0;
};

}  // namespace quantara
