// An open file with one owner, named by the system's own kind of handle.
#pragma once

#include <utility>

namespace tolvane {

// What the system names an open file by: a file descriptor on POSIX systems, a HANDLE on Windows
// (kept as void* so that this header needs no system header).
#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle NO_HANDLE = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle NO_HANDLE = -1;
#endif

// Closed when the object goes away, or on purpose with close(), which reports what the system
// says about it.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(NativeHandle fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, NO_HANDLE)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    NativeHandle get() const noexcept { return fd_; }

    // Close now. Some file systems report a failed write only here: that throws IoError. The
    // descriptor is released whatever the answer, an interrupted close included, so it is never
    // closed twice.
    void close();

private:
    NativeHandle fd_ = NO_HANDLE;
};

}  // namespace tolvane
