#include "exif.hpp"

#include <cstring>

namespace quantara {
namespace {

constexpr std::uint16_t ORIENTATION_TAG = 0x0112;
constexpr std::uint16_t TYPE_SHORT = 3;
constexpr std::size_t ENTRY_BYTES = 12;

// Reads 16- and 32-bit numbers in the block's byte order; the caller checks the bounds.
struct Numbers {
    const std::byte* bytes;
    bool little;

    std::uint32_t byte(std::size_t at) const noexcept { return std::to_integer<std::uint32_t>(bytes[at]); }
    std::uint16_t u16(std::size_t at) const noexcept {
        return static_cast<std::uint16_t>(little ? byte(at) | byte(at + 1) << 8 : byte(at) << 8 | byte(at + 1));
    }
    std::uint32_t u32(std::size_t at) const noexcept {
        return little ? byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24
                      : byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    }
};

bool starts_with(std::span<const std::byte> bytes, const char* text, std::size_t length) noexcept {
    return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

}  // namespace

std::uint8_t exif_orientation(std::span<const std::byte> exif) noexcept {
    if (starts_with(exif, "Exif\0\0", 6)) exif = exif.subspan(6);
    bool little = false;
    if (starts_with(exif, "II*\0", 4)) little = true;
    else if (!starts_with(exif, "MM\0*", 4)) return 1;
    if (exif.size() < 8) return 1;
    const Numbers numbers{exif.data(), little};
    const std::uint64_t size = exif.size();

    // The first directory: a count, then that many 12-byte entries (tag, type, count, value).
    const std::uint64_t directory = numbers.u32(4);
    if (directory > size || size - directory < 2) return 1;
    const std::uint16_t entries = numbers.u16(static_cast<std::size_t>(directory));
    for (std::uint64_t k = 0; k < entries; ++k) {
        const std::uint64_t entry = directory + 2 + k * ENTRY_BYTES;
        if (entry + ENTRY_BYTES > size) return 1;
        const auto at = static_cast<std::size_t>(entry);
        if (numbers.u16(at) != ORIENTATION_TAG) continue;
        if (numbers.u16(at + 2) != TYPE_SHORT || numbers.u32(at + 4) != 1) return 1;
        // A single SHORT sits in the first two bytes of the value field.
        const std::uint16_t value = numbers.u16(at + 8);
        return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : 1;
    }
    return 1;
}

}  // namespace quantara
