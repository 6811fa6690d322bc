// The ".pix" file: "PIX4", 16-bit little-endian width and height, then rows of palette indices,
// two pixels a byte (high nibble first), each row starting on a new byte.
#pragma once

#include <cstdint>
#include <string>

#include "files.hpp"
#include "quantize.hpp"

namespace quantara {

// The largest width or height the 16-bit header fields hold.
inline constexpr std::uint32_t PIX4_MAX_SIZE = 65535;

// Bytes of the file for a width × height picture: 8 + height × ⌈width / 2⌉.
std::uint64_t pix4_file_size(std::uint32_t width, std::uint32_t height) noexcept;

// Create (or empty) the file at `path` and write the picture through one 8192-byte buffer. The
// file is returned still open; it closes when the result goes away.
// Throws tolvane::Failure: "Error creating file: <description>" (status 101) when the file cannot
// be created, a generic fatal report (status 101) when a write fails, and a message of its own
// when a size does not fit the header (checked before the file is created).
tolvane::OutputFile write_pix4_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                                    const IndexBuffer& indices);

}  // namespace quantara
