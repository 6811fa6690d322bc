// A file read a piece at a time, for the decoders that hand their rows on as they decode them:
// the file is never held whole. Failures are those of tolvane::read_whole_file, with the same
// texts.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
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
            regular_ = true;
            size_ = static_cast<std::uint64_t>(info.st_size);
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

    int descriptor() const noexcept { return fd_.get(); }
    // Whether the file is a regular file, and its size when opened.
    bool regular() const noexcept { return regular_; }
    std::uint64_t size() const noexcept { return size_; }

private:
    [[noreturn]] void too_large() const {
        throw tolvane::IoError("file is larger than " + std::to_string(max_bytes_) + " bytes");
    }

    tolvane::FileDescriptor fd_;
    std::uint64_t max_bytes_;
    std::uint64_t total_ = 0;
    std::uint64_t size_ = 0;
    bool regular_ = false;
};

// A regular file mapped into memory for a decoder that reads it out of order, as from a buffer
// with the whole file. Pages read are given back from time to time with `release`, so that the
// file is never resident whole.
class MappedFile {
public:
    // Maps the file; `bytes()` is empty when that cannot be done (not a regular file, empty,
    // or the system refuses).
    explicit MappedFile(const FileChunks& file) {
        if (!file.regular() || file.size() == 0 || file.size() > SIZE_MAX) return;
        void* data = ::mmap(nullptr, static_cast<std::size_t>(file.size()), PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
        if (data == MAP_FAILED) return;
        data_ = static_cast<std::uint8_t*>(data);
        size_ = static_cast<std::size_t>(file.size());
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(data_, size_);
    }

    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

    // Gives back the whole pages before byte `end` that are not yet given back; the next read
    // of them fetches them again from the system's cache.
    void release_before(std::uint64_t end) noexcept {
        const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const std::uint64_t last = std::min<std::uint64_t>(end, size_) / page * page;
        if (data_ == nullptr || last <= released_) return;
        ::madvise(data_ + released_, static_cast<std::size_t>(last - released_), MADV_DONTNEED);
        released_ = last;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::uint64_t released_ = 0;
};

}  // namespace quantara
