// Whole-file reading, reading a piece at a time, and complete writes. Failures throw IoError with
// the I/O error description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Opens the file at `path` for reading. Throws IoError.
FileDescriptor open_for_reading(const std::string& path);

// The size of `file` when it is a regular file; nothing for anything else (a pipe, a device).
std::optional<std::uint64_t> regular_file_size(NativeHandle file) noexcept;

// Tells the system that `file` will be read from start to end (a hint; nothing when it has none).
void advise_sequential_reading(NativeHandle file) noexcept;

// Up to `size` of the next bytes of `file` into `out`: their count, 0 only at the end of the
// file. An interrupted read is retried. Throws IoError.
std::size_t read_some(NativeHandle file, std::uint8_t* out, std::size_t size);

// Up to `size` bytes from `offset` of a regular file; the position that read_some reads from
// stays where it is. 0 only at the end of the file. Throws IoError.
std::size_t read_some_at(NativeHandle file, std::uint64_t offset, std::uint8_t* out, std::size_t size);

// One write of the start of `data` to `file`: the count the system took (an interrupted write is
// retried). Throws IoError.
std::size_t write_some(NativeHandle file, std::span<const std::byte> data);

// Write every byte to `file`: a partial write goes on with the rest, an interrupted write is
// retried, and a write that accepts nothing throws IoError("failed to write whole buffer").
void write_all(NativeHandle file, std::span<const std::byte> data);

// Flushes what was written to `file` to the disk. A file system that cannot flush has nothing to
// report either. Throws IoError.
void flush_to_disk(NativeHandle file);

// While it lives, OutputFile::create on the thread that made it creates `temporary` when it is
// asked for `path` (the same text), so that a program run inside another writes its output under
// a temporary name that the caller renames once the run has succeeded. Other paths and other
// threads are not affected. Redirects do not nest.
class OutputRedirect {
public:
    OutputRedirect(std::string path, std::string temporary);
    OutputRedirect(const OutputRedirect&) = delete;
    OutputRedirect& operator=(const OutputRedirect&) = delete;
    ~OutputRedirect();

    // The path to create for `path`: the temporary one for the redirected path, else `path`.
    static const std::string& target(const std::string& path) noexcept;

private:
    std::string path_;
    std::string temporary_;
};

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
    NativeHandle handle() const noexcept { return fd_.get(); }

private:
    explicit OutputFile(FileDescriptor file) noexcept : fd_(std::move(file)) {}
    // Creates or truncates `path` for writing. Throws IoError.
    static FileDescriptor create_or_truncate(const std::string& path);
    FileDescriptor fd_;
};

}  // namespace tolvane
