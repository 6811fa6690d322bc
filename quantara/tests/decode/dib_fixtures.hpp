// Small bitmap files built by the tests: info headers, palettes, pixel rows and the corpus manifest.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "corpus_manifest.hpp"
#include "picture.hpp"
#include "picture_samples.hpp"

namespace quantara::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct InfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bit_count = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    std::array<std::uint32_t, 4> masks{};  // written when the header has room (52 and 56 bytes up)
};

// The info header, `size` bytes long (12: the 16-bit form).
inline Bytes info_header(const InfoHeader& h) {
    Bytes out;
    put32(out, h.size);
    if (h.size == 12) {
        put16(out, static_cast<std::uint32_t>(h.width));
        put16(out, static_cast<std::uint32_t>(h.height));
        put16(out, 1);
        put16(out, h.bit_count);
        return out;
    }
    put32(out, static_cast<std::uint32_t>(h.width));
    put32(out, static_cast<std::uint32_t>(h.height));
    put16(out, 1);
    put16(out, h.bit_count);
    put32(out, h.compression);
    put32(out, 0);     // image size
    put32(out, 2835);  // pixels per metre
    put32(out, 2835);
    put32(out, h.colours_used);
    put32(out, 0);
    for (const std::uint32_t mask : h.masks) put32(out, mask);
    out.resize(h.size, 0);
    return out;
}

// Palette entries (B, G, R, 0) from RGB triples.
inline Bytes palette(std::initializer_list<std::array<std::uint8_t, 3>> colours, std::size_t entry = 4) {
    Bytes out;
    for (const auto& c : colours) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        if (entry == 4) out.push_back(0);
    }
    return out;
}

inline Bytes masks(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const std::uint32_t value : values) put32(out, value);
    return out;
}

// Stored rows, each padded with zeros to a multiple of 4 bytes.
inline Bytes rows(std::initializer_list<Bytes> stored) {
    Bytes out;
    for (const auto& row : stored) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

// A BMP file: file header, then `header` (info header, masks, palette), then `pixels`.
inline Bytes bmp_file(const Bytes& header, const Bytes& pixels) {
    Bytes out{'B', 'M'};
    put32(out, static_cast<std::uint32_t>(14 + header.size() + pixels.size()));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(14 + header.size()));
    return concat({out, header, pixels});
}

}  // namespace quantara::testing
