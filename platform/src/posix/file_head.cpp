/*
 * Reads up to the requested number of bytes from the start of a file, returning fewer when it ends
 * sooner or has no data ready.
 */
#include "file_head.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "failure.hpp"
#include "file_descriptor.hpp"

namespace tolvane {

std::vector<std::uint8_t> read_file_head(const std::string& path, std::size_t count) {
    // O_NOFOLLOW refuses a symbolic link as the last component; O_NONBLOCK keeps a FIFO without a
    // writer from blocking the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw IoError(describe_os_error(errno));
    const FileDescriptor file(fd);
    std::vector<std::uint8_t> head(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = read(fd, head.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) throw IoError(describe_os_error(errno));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

}  // namespace tolvane
