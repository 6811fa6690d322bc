/*
 * Closes the owned Windows handle on reassignment, destruction or request; NO_HANDLE marks an
 * empty descriptor, and only close() reports a failure.
 */
#include "file_descriptor.hpp"

#include <windows.h>

#include "failure.hpp"

namespace tolvane {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ != NO_HANDLE) ::CloseHandle(fd_);
        fd_ = std::exchange(other.fd_, NO_HANDLE);
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ != NO_HANDLE) ::CloseHandle(fd_);
}

void FileDescriptor::close() {
    // Emptied first, so the destructor cannot close the handle again after a throw.
    const HANDLE handle = std::exchange(fd_, NO_HANDLE);
    if (handle != NO_HANDLE && !::CloseHandle(handle)) throw IoError(describe_os_error(static_cast<int>(::GetLastError())));
}

}  // namespace tolvane
