#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "failure.hpp"

namespace tolvane {
namespace {

[[noreturn]] void too_large(std::uint64_t max_bytes) {
    throw IoError("file is larger than " + std::to_string(max_bytes) + " bytes");
}

Bytes read_all(int fd, std::uint64_t max_bytes) {
    // A regular file is read into a buffer of its size plus one byte, so that the end shows
    // without growing; anything else (or a file that grows meanwhile) grows the buffer as needed.
    struct stat info {};
    std::size_t capacity = 65536;
    std::uint64_t opened_size = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
        if (static_cast<std::uint64_t>(info.st_size) > max_bytes) too_large(max_bytes);
        opened_size = static_cast<std::uint64_t>(info.st_size);
        capacity = std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096);
    }
    Bytes data(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        const ssize_t got = ::read(fd, data.data() + used, data.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw IoError(describe_os_error(errno));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (used > max_bytes) too_large(max_bytes);
    }
    // A file cut while it was read is a read error, not a shorter picture.
    if (used < opened_size) throw IoError(UNEXPECTED_EOF);
    data.resize(used);
    return data;
}

}  // namespace

Bytes read_whole_file(const std::string& path) { return read_whole_file(path, UINT64_MAX); }

Bytes read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError(describe_os_error(errno));
    const FileDescriptor input(fd);
    try {
        return read_all(input.get(), max_bytes);
    } catch (const std::bad_alloc&) {
        throw IoError(OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        throw IoError(OUT_OF_MEMORY);
    }
}

void write_all(int fd, std::span<const std::byte> data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            throw IoError(describe_os_error(errno));
        }
        if (put == 0) throw IoError(WRITE_ZERO);
        data = data.subspan(static_cast<std::size_t>(put));
    }
}

OutputFile OutputFile::create(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError(describe_os_error(errno));
    return OutputFile(fd);
}


}  // namespace tolvane
