// An open file descriptor with one owner.
#pragma once

#include <utility>

namespace tolvane {

// Closed when the object goes away, or on purpose with close(), which reports what the system
// says about it.
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const noexcept { return fd_; }

    // Close now. Some file systems report a failed write only here: that throws IoError. The
    // descriptor is released whatever the answer, an interrupted close included, so it is never
    // closed twice.
    void close();

private:
    int fd_ = -1;
};

}  // namespace tolvane
