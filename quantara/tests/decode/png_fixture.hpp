// Test support: small PNG files written with libspng's encoder.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quantara::testing {

struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    std::uint8_t bit_depth = 8;
    // Rows as stored in the file: packed, 16-bit samples big-endian, no filter bytes.
    std::vector<std::uint8_t> rows;
    std::vector<spng_plte_entry> palette;  // for colour type 3
    std::optional<spng_trns> trns;
    bool interlaced = false;  // Adam7
};

inline std::vector<std::uint8_t> encode_png(const PngImage& image) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (ctx == nullptr) throw std::runtime_error("spng_ctx_new failed");
    auto fail = [&](int error) {
        spng_ctx_free(ctx);
        throw std::runtime_error(std::string("PNG encoding failed: ") + spng_strerror(error));
    };
    int error = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{image.width, image.height, image.bit_depth, image.color_type, 0, 0,
                   static_cast<std::uint8_t>(image.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    if (error == 0) error = spng_set_ihdr(ctx, &ihdr);
    if (error == 0 && !image.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(image.palette.size());
        for (std::size_t i = 0; i < image.palette.size(); ++i) plte.entries[i] = image.palette[i];
        error = spng_set_plte(ctx, &plte);
    }
    if (error == 0 && image.trns) {
        spng_trns trns = *image.trns;
        error = spng_set_trns(ctx, &trns);
    }
    if (error == 0) {
        error = spng_encode_image(ctx, image.rows.data(), image.rows.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE);
    }
    if (error != 0) fail(error);
    std::size_t size = 0;
    void* buffer = spng_get_png_buffer(ctx, &size, &error);
    if (buffer == nullptr) fail(error);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    std::free(buffer);
    spng_ctx_free(ctx);
    return bytes;
}

// An 8-bit RGBA picture from its bytes.
inline std::vector<std::uint8_t> encode_rgba8_png(std::uint32_t width, std::uint32_t height,
                                                  std::vector<std::uint8_t> rgba) {
    return encode_png({width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, std::move(rgba), {}, std::nullopt});
}

// The CRC-32 of PNG chunks, for tests that patch a chunk.
inline std::uint32_t png_crc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Rewrites the width and height in the IHDR chunk (and its CRC) of an encoded PNG.
inline void patch_png_size(std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height) {
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        png[at] = static_cast<std::uint8_t>(v >> 24);
        png[at + 1] = static_cast<std::uint8_t>(v >> 16);
        png[at + 2] = static_cast<std::uint8_t>(v >> 8);
        png[at + 3] = static_cast<std::uint8_t>(v);
    };
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the CRC covers the type
    // and the 13 data bytes.
    put32(16, width);
    put32(20, height);
    put32(29, png_crc(png.data() + 12, 17));
}

// `png` with one more chunk of `type` and `data`, inserted before its first image data chunk or
// before its end chunk.
inline std::vector<std::uint8_t> with_png_chunk(const std::vector<std::uint8_t>& png, const char* type,
                                                const std::vector<std::uint8_t>& data, bool before_image_data) {
    // Chunks from after the signature: length (4), type (4), data, CRC (4).
    std::size_t at = 8;
    const char* wanted = before_image_data ? "IDAT" : "IEND";
    while (at + 8 <= png.size() && std::memcmp(png.data() + at + 4, wanted, 4) != 0) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
        at += 12 + length;
    }
    if (at + 8 > png.size()) throw std::runtime_error("no such chunk");
    // Byte by byte: GCC's bounds warnings misread range inserts of these small vectors.
    std::vector<std::uint8_t> chunk;
    for (const int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(type[i]));
    for (const std::uint8_t b : data) chunk.push_back(b);
    const std::uint32_t crc = png_crc(chunk.data() + 4, chunk.size() - 4);
    for (const int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    std::vector<std::uint8_t> out;
    out.reserve(png.size() + chunk.size());
    for (std::size_t i = 0; i < png.size(); ++i) {
        if (i == at) {
            for (const std::uint8_t b : chunk) out.push_back(b);
        }
        out.push_back(png[i]);
    }
    return out;
}

}  // namespace quantara::testing
