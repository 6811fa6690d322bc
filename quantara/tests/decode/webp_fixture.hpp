// Test support: an extended WebP file (VP8X) made from a simple one, with an EXIF chunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quantara::testing {

// `simple` (RIFF, "WEBP", then one opaque VP8 or VP8L chunk) as an extended file of a
// width × height picture whose EXIF chunk holds `exif` and follows the picture's chunk.
inline std::vector<std::uint8_t> extended_webp_with_exif(const std::vector<std::uint8_t>& simple, std::uint32_t width,
                                                         std::uint32_t height, const std::vector<std::uint8_t>& exif) {
    if (simple.size() < 20 || std::memcmp(simple.data() + 8, "WEBPVP8", 7) != 0) throw std::runtime_error("not a simple WebP file");
    const auto put = [](std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    constexpr std::uint8_t EXIF_FLAG = 0x08;
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, EXIF_FLAG, 0, 0, 0};
    put(out, width - 1, 3);
    put(out, height - 1, 3);
    out.insert(out.end(), simple.begin() + 12, simple.end());
    out.insert(out.end(), {'E', 'X', 'I', 'F'});
    put(out, static_cast<std::uint32_t>(exif.size()), 4);
    out.insert(out.end(), exif.begin(), exif.end());
    if (exif.size() % 2 != 0) out.push_back(0);
    const auto riff_size = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff_size >> (8 * i));
    return out;
}

}  // namespace quantara::testing
