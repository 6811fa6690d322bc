// Reading the file a command looks at, and the plain helpers its readers and reports share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "files.hpp"

namespace tolvane::tool {

// The whole file at `path`, of at most `max_bytes`. Throws tolvane::Failure "Failed to read
// '<path>': <description>" (status 101).
Bytes read_input(const std::string& path, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Little-endian values at `at`, which the caller has checked to lie inside `data`.
inline std::uint16_t u16_at(std::span<const std::uint8_t> data, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

inline std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(u16_at(data, at)) | static_cast<std::uint32_t>(u16_at(data, at + 2)) << 16;
}

}  // namespace tolvane::tool
