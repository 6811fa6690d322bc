/*
 * Maps the two standard streams to their POSIX descriptors and writes to, tests or identifies the
 * one asked for; the descriptors are borrowed and stay open.
 */
#include "console.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "files.hpp"

namespace tolvane {
namespace {

int descriptor_of(StandardStream stream) noexcept {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

void write_standard_stream(StandardStream stream, std::span<const std::byte> data) {
    write_all(descriptor_of(stream), data);
}

bool standard_stream_is_terminal(StandardStream stream) noexcept { return ::isatty(descriptor_of(stream)) == 1; }

// Two streams redirected to the same file give the same device and inode pair.
std::optional<FileIdentity> standard_stream_identity(StandardStream stream) noexcept {
    struct stat info {};
    if (::fstat(descriptor_of(stream), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tolvane
