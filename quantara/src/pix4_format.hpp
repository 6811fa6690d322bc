// The ".pix" layout: "PIX4", 16-bit little-endian width and height, then rows of palette indices,
// two pixels a byte (the left one in the high nibble), each row starting on a new byte. An odd
// width leaves the low nibble of each row's last byte 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quantara {

inline constexpr std::array<std::uint8_t, 4> PIX4_MAGIC = {'P', 'I', 'X', '4'};
inline constexpr std::size_t PIX4_HEADER_BYTES = 8;

// The largest width or height the 16-bit header fields hold.
inline constexpr std::uint32_t PIX4_MAX_SIZE = 65535;

// Bytes of one row: ⌈width / 2⌉.
constexpr std::uint64_t pix4_row_bytes(std::uint32_t width) noexcept { return (std::uint64_t{width} + 1) / 2; }

// Bytes of the file for a width × height picture: 8 + height × ⌈width / 2⌉.
constexpr std::uint64_t pix4_file_size(std::uint32_t width, std::uint32_t height) noexcept {
    return PIX4_HEADER_BYTES + std::uint64_t{height} * pix4_row_bytes(width);
}

}  // namespace quantara
