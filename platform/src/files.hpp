// Whole-file reading and complete writes. Failures throw IoError with the I/O error description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "file_descriptor.hpp"
#include "memory.hpp"

namespace tolvane {

// Whole files and other byte buffers; growing one leaves the new bytes uninitialised.
using Bytes = std::vector<std::uint8_t, BufferAllocator<std::uint8_t>>;

// Read the whole file at `path`. Throws IoError ("<message> (os error N)", or "out of memory").
Bytes read_whole_file(const std::string& path);

// The same for a file of at most `max_bytes` bytes: a larger one throws IoError ("file is larger
// than N bytes") before it is read, or as soon as reading passes the limit.
Bytes read_whole_file(const std::string& path, std::uint64_t max_bytes);

// Write every byte to `fd`: a partial write goes on with the rest, an interrupted write is
// retried, and a write that accepts nothing throws IoError("failed to write whole buffer").
void write_all(int fd, std::span<const std::byte> data);

// A file created (or truncated) for writing; closed when the object goes away.
class OutputFile {
public:
    // Create or truncate `path`. Throws IoError.
    static OutputFile create(const std::string& path);

    // Close the file now and report what the system says about it (some file systems report a
    // failed write only here). Throws IoError; the file is closed either way.
    void close() { fd_.close(); }

    void write(std::span<const std::byte> data) { write_all(fd_.get(), data); }
    void write(std::span<const std::uint8_t> data) { write(std::as_bytes(data)); }
    int fd() const noexcept { return fd_.get(); }

private:
    explicit OutputFile(int fd) noexcept : fd_(fd) {}
    FileDescriptor fd_;
};

}  // namespace tolvane
