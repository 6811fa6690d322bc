/*
 * Closes an owned descriptor, with -1 standing for none; assignment and destruction ignore a
 * failed close, while close() reports it.
 */
#include "file_descriptor.hpp"

#include <unistd.h>

#include <cerrno>

#include "failure.hpp"

namespace tolvane {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

void FileDescriptor::close() {
    // Emptied first, so that after a throw the destructor cannot close the same number again.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throw IoError(describe_os_error(errno));
}

}  // namespace tolvane
