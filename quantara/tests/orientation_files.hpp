// Test support: the same picture in the formats that carry an orientation, stored as it is given
// with the orientation given.
#pragma once

#include <webp/encode.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "exif_block.hpp"
#include "jpeg_fixture.hpp"
#include "load_picture.hpp"
#include "orientation.hpp"
#include "picture_samples.hpp"
#include "png_fixture.hpp"
#include "tiff_fixture.hpp"
#include "webp_fixture.hpp"

namespace quantara::testing {

// Builds test files that hold given samples together with a given orientation, so that tests can
// compare decoding and conversion across formats. Tests walk the table of kinds, make a picture,
// turn it with the inverse orientation where needed, and pass it to oriented_file, which encodes
// it and attaches the orientation in the way the format allows: an EXIF block for JPEG, PNG and
// WebP, a field of the file itself for TIFF. The samples are never turned here; that is left to
// the caller.
enum class OrientedKind { Jpeg, Png, TiffStrips, TiffTiles, TiffPalette, WebpLossy, WebpLossless };

struct OrientedKindInfo {
    OrientedKind kind;
    const char* name;
    const char* extension;
    ImageFormat format;
    bool streams;   // open_picture_rows gives its rows
    bool lossless;  // decodes to the samples written
};

// The flags are expectations that tests check against, so a change in which files can be read by
// rows must be matched here.
inline constexpr OrientedKindInfo ORIENTED_KINDS[] = {
    {OrientedKind::Jpeg, "jpeg", ".jpg", ImageFormat::Jpeg, true, false},
    {OrientedKind::Png, "png", ".png", ImageFormat::Png, true, true},
    {OrientedKind::TiffStrips, "tiff-strips", ".tif", ImageFormat::Tiff, true, true},
    {OrientedKind::TiffTiles, "tiff-tiles", ".tif", ImageFormat::Tiff, false, true},
    {OrientedKind::TiffPalette, "tiff-palette", ".tif", ImageFormat::Tiff, false, true},
    {OrientedKind::WebpLossy, "webp-lossy", ".webp", ImageFormat::WebP, true, false},
    {OrientedKind::WebpLossless, "webp-lossless", ".webp", ImageFormat::WebP, false, true},
};

// The orientation that undoes `orientation`.
constexpr std::uint8_t inverse_orientation(std::uint8_t orientation) noexcept {
    // The two quarter turns undo each other; the mirrorings and the half turn are their own
    // inverses, so other values pass through unchanged.
    return orientation == ORIENT_ROTATE_CW ? ORIENT_ROTATE_CCW : orientation == ORIENT_ROTATE_CCW ? ORIENT_ROTATE_CW : orientation;
}

// An RGB8 picture with smooth ramps, edges and no symmetry.
inline Picture oriented_test_picture(std::uint32_t width, std::uint32_t height) {
    Picture picture = Picture::allocate(width, height, RGB8);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(x * 255 / width);
            row[x * 3 + 1] = static_cast<std::uint8_t>(y * 255 / height);
            // Stays within a byte: at most 180 + 49 = 229. At x = 5, y = 0 the checker term is 1
            // and the product 0, giving 180.
            row[x * 3 + 2] = static_cast<std::uint8_t>(((x / 5 + y / 3) % 2) * 180 + (x * y) % 50);
        }
    }
    return picture;
}

// `stored` (RGB8; for the palette kind its red samples are the indices of a fixed palette) as a
// file of `kind` whose orientation is `orientation`; 0 writes no orientation at all.
inline std::vector<std::uint8_t> oriented_file(OrientedKind kind, const Picture& stored, std::uint8_t orientation) {
    const std::uint32_t w = stored.width();
    const std::uint32_t h = stored.height();
    const std::vector<std::uint8_t> samples = samples_of(stored);
    const std::vector<std::uint8_t> exif = orientation_exif(orientation);
    switch (kind) {
        case OrientedKind::Jpeg: {
            const auto jpeg = encode_jpeg(w, h, 3, samples, 95);
            return orientation == 0 ? jpeg : with_exif_segment(jpeg, exif);
        }
        case OrientedKind::Png: {
            const auto png = encode_png({w, h, SPNG_COLOR_TYPE_TRUECOLOR, 8, samples, {}, std::nullopt});
            return orientation == 0 ? png : with_png_chunk(png, "eXIf", exif, true);
        }
        case OrientedKind::TiffStrips:
        case OrientedKind::TiffTiles:
        case OrientedKind::TiffPalette: {
            TiffShape shape;
            shape.width = w;
            shape.height = h;
            shape.samples = 3;
            shape.photometric = PHOTOMETRIC_RGB;
            // Does not divide most heights: 16 rows make strips of 5, 5, 5 and 1.
            shape.rows_per_strip = 5;
            if (orientation != 0) shape.orientation = orientation;
            if (kind == OrientedKind::TiffTiles) shape.tile = 16;
            // Strips and tiles end here; what follows rewrites the shape for one index per pixel.
            if (kind != OrientedKind::TiffPalette) return write_tiff(shape, samples);
            shape.samples = 1;
            shape.photometric = PHOTOMETRIC_PALETTE;
            for (int c = 0; c < 3; ++c) {
                // All reds come first, then greens, then blues, as a TIFF colour map needs.
                // Multiplying by 257 spreads 0..255 over 0..65535: entry 30 is (30, 225, 10),
                // stored as 7710, 57825 and 2570.
                for (int i = 0; i < 256; ++i) shape.colour_map.push_back(static_cast<std::uint16_t>((c == 1 ? 255 - i : i / (c + 1)) * 257));
            }
            std::vector<std::uint8_t> indices;
            for (std::size_t i = 0; i < samples.size(); i += 3) indices.push_back(samples[i]);
            return write_tiff(shape, indices);
        }
        case OrientedKind::WebpLossy:
        case OrientedKind::WebpLossless: {
            std::uint8_t* output = nullptr;
            const auto iw = static_cast<int>(w);
            const auto ih = static_cast<int>(h);
            const std::size_t size = kind == OrientedKind::WebpLossy ? WebPEncodeRGB(samples.data(), iw, ih, iw * 3, 80.0f, &output)
                                                                     : WebPEncodeLosslessRGB(samples.data(), iw, ih, iw * 3, &output);
            // Copied before the release below, because the encoder allocated the buffer and it
            // must go back through WebPFree.
            const std::vector<std::uint8_t> simple(output, output + size);
            WebPFree(output);
            // A simple WebP file has no place for EXIF, so the bitstream is wrapped in the
            // extended container, whose header also states the picture's size.
            return orientation == 0 ? simple : extended_webp_with_exif(simple, w, h, exif);
        }
    }
    // Reached only by a value outside the enumeration, as every case above returns.
    throw std::logic_error("unknown kind");
}

}  // namespace quantara::testing
