// Test support: small EXIF blocks written by hand, and the same block as an APP1 segment of a
// JPEG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quantara::testing {

struct ExifEntry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::uint32_t count;
    std::uint32_t value;  // a SHORT in the first two bytes of the value field
};

// "II*\0" (little-endian) or "MM\0*" (big-endian), the first directory right after the header,
// `prefix` in front.
inline std::vector<std::uint8_t> exif_block(const std::vector<ExifEntry>& entries, bool little_endian = true,
                                            const std::string& prefix = "") {
    std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = little_endian ? 8 * i : 8 * (bytes - 1 - i);
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    if (little_endian) out.insert(out.end(), {'I', 'I', 42, 0});
    else out.insert(out.end(), {'M', 'M', 0, 42});
    put(8, 4);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const ExifEntry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        if (e.type == 3) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(0, 4);  // no next directory
    return out;
}

// The EXIF block for `orientation` alone, little-endian.
inline std::vector<std::uint8_t> orientation_exif(std::uint16_t orientation) {
    return exif_block({{0x010F, 2, 4, 0x00414243}, {0x0112, 3, 1, orientation}});
}

// `jpeg` with an APP1 segment holding "Exif\0\0" and `exif` right after its start-of-image marker.
inline std::vector<std::uint8_t> with_exif_segment(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& exif) {
    const std::size_t length = 2 + 6 + exif.size();
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                                         'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), exif.begin(), exif.end());
    // Byte by byte: GCC's bounds warnings misread range inserts of these small vectors.
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + segment.size());
    for (std::size_t i = 0; i < jpeg.size(); ++i) {
        if (i == 2) {
            for (const std::uint8_t b : segment) out.push_back(b);
        }
        out.push_back(jpeg[i]);
    }
    return out;
}

}  // namespace quantara::testing
