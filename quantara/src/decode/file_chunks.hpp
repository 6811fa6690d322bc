// A file read a piece at a time, for the decoders that hand their rows on as they decode them:
// the file is never held whole. Failures are those of tolvane::read_whole_file, with the same
// texts. The file is read, never mapped: another program may cut it while it is read, and a
// mapping would then fault; a read sees the cut and reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "failure.hpp"
#include "file_descriptor.hpp"
#include "files.hpp"

namespace quantara {

class FileChunks {
public:
    // Opens `path`. Throws tolvane::IoError; a regular file of more than `max_bytes` bytes is
    // refused here, before anything is read.
    FileChunks(const std::string& path, std::uint64_t max_bytes)
        : fd_(tolvane::open_for_reading(path)), max_bytes_(max_bytes) {
        if (const auto size = tolvane::regular_file_size(fd_.get())) {
            if (*size > max_bytes) too_large();
            regular_ = true;
            size_ = *size;
            tolvane::advise_sequential_reading(fd_.get());
        }
    }

    // Up to `size` of the next bytes into `out`; 0 only at the end of the file. Throws IoError,
    // also when the bytes read pass `max_bytes`, and when a regular file ends before its size
    // when opened.
    std::size_t read(std::uint8_t* out, std::size_t size) {
        const std::size_t got = tolvane::read_some(fd_.get(), out, size);
        if (got == 0 && size != 0) check_not_cut(total_);
        total_ += got;
        if (total_ > max_bytes_) too_large();
        return got;
    }

    // Fills `out` with the `size` bytes from `offset` of a regular file, or as many as there are
    // before its end; the count read. The position of `read` stays where it is. Throws IoError
    // as `read` does.
    std::size_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
        std::size_t used = 0;
        while (used < size) {
            const std::size_t got = tolvane::read_some_at(fd_.get(), offset + used, out + used, size - used);
            if (got == 0) {
                check_not_cut(offset + used);
                break;
            }
            used += got;
        }
        return used;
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

    // Whether the file is a regular file, and its size when opened.
    bool regular() const noexcept { return regular_; }
    std::uint64_t size() const noexcept { return size_; }

private:
    // The end of a regular file found at `end`, before its size when opened: it was cut.
    void check_not_cut(std::uint64_t end) const {
        if (regular_ && end < size_) throw tolvane::IoError(tolvane::UNEXPECTED_EOF);
    }

    [[noreturn]] void too_large() const {
        throw tolvane::IoError("file is larger than " + std::to_string(max_bytes_) + " bytes");
    }

    tolvane::FileDescriptor fd_;
    std::uint64_t max_bytes_;
    std::uint64_t total_ = 0;
    std::uint64_t size_ = 0;
    bool regular_ = false;
};

}  // namespace quantara
