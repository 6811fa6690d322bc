#include "files.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "failure.hpp"

namespace tolvane {
namespace {

[[noreturn]] void too_large(std::uint64_t max_bytes) {
    throw IoError("file is larger than " + std::to_string(max_bytes) + " bytes");
}

Bytes read_all(NativeHandle file, std::uint64_t max_bytes) {
    // A regular file is read into a buffer of its size plus one byte, so that the end shows
    // without growing; anything else (or a file that grows meanwhile) grows the buffer as needed.
    std::size_t capacity = 65536;
    std::uint64_t opened_size = 0;
    if (const auto size = regular_file_size(file)) {
        if (*size > max_bytes) too_large(max_bytes);
        opened_size = *size;
        if (*size >= static_cast<std::size_t>(-1)) throw std::bad_alloc();
        capacity = std::max<std::size_t>(static_cast<std::size_t>(*size) + 1, 4096);
    }
    Bytes data(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2);
        const std::size_t got = read_some(file, data.data() + used, data.size() - used);
        if (got == 0) break;
        used += got;
        if (used > max_bytes) too_large(max_bytes);
    }
    // A file cut while it was read is a read error, not a shorter picture.
    if (used < opened_size) throw IoError(UNEXPECTED_EOF);
    data.resize(used);
    return data;
}

thread_local const OutputRedirect* current_redirect = nullptr;

}  // namespace

OutputRedirect::OutputRedirect(std::string path, std::string temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {
    current_redirect = this;
}

OutputRedirect::~OutputRedirect() { current_redirect = nullptr; }

const std::string& OutputRedirect::target(const std::string& path) noexcept {
    if (current_redirect != nullptr && path == current_redirect->path_) return current_redirect->temporary_;
    return path;
}

Bytes read_whole_file(const std::string& path) { return read_whole_file(path, UINT64_MAX); }

Bytes read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    const FileDescriptor input = open_for_reading(path);
    try {
        return read_all(input.get(), max_bytes);
    } catch (const std::bad_alloc&) {
        throw IoError(OUT_OF_MEMORY);
    } catch (const std::length_error&) {
        throw IoError(OUT_OF_MEMORY);
    }
}

void write_all(NativeHandle file, std::span<const std::byte> data) {
    while (!data.empty()) {
        const std::size_t put = write_some(file, data);
        if (put == 0) throw IoError(WRITE_ZERO);
        data = data.subspan(put);
    }
}

OutputFile OutputFile::create(const std::string& path) {
    return OutputFile(create_or_truncate(OutputRedirect::target(path)));
}

}  // namespace tolvane
