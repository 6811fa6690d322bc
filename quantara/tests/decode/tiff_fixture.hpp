// Test support: TIFF files written with libtiff.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace quantara::testing {

// Describes the file write_tiff produces. The defaults give a one-pixel, 8-bit grey picture stored
// in strips without compression, so a test sets only the fields it is about.
struct TiffShape {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint16_t samples = 1;
    std::uint16_t bits = 8;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    // The kinds of the samples beyond the colour channels. `samples` must count them too: RGB with
    // alpha has 4 samples and one entry here.
    std::vector<std::uint16_t> extra;
    std::uint16_t compression = COMPRESSION_NONE;
    // TIFF wants tile sides that are multiples of 16.
    std::uint32_t tile = 0;            // tile width and height; 0: strips
    std::uint32_t rows_per_strip = 0;  // 0: libtiff's default
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    // libtiff reads 2^bits entries from each table, so 8-bit pixels need 768 values in all.
    std::vector<std::uint16_t> colour_map;  // red, green, blue tables one after another
};

// Writes `samples` (pixels from the top left, samples of a pixel together; bit-packed rows for
// depths under 8) as a TIFF file with libtiff and returns the file's bytes.
inline std::vector<std::uint8_t> write_tiff(const TiffShape& shape, const std::vector<std::uint8_t>& samples) {
    // Declared before the handle, so the directory object lives until the file has been closed and
    // read back.
    tolvane::testing::ScratchDir scratch;
    const std::string path = (scratch / "fixture.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        ADD_FAILURE() << "cannot create " << path;
        return {};
    }
    // All fields have to be set before the first pixels are written. Their order matters too:
    // libtiff checks the extra samples against the samples per pixel and takes the length of the
    // colour map from the bits per sample.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, shape.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, shape.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, shape.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, shape.photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, shape.sample_format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, shape.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, shape.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, shape.orientation);
    if (!shape.extra.empty()) {
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(shape.extra.size()), shape.extra.data());
    }
    if (!shape.colour_map.empty()) {
        // With 768 values n is 256, so green starts at 256 and blue at 512.
        const std::size_t n = shape.colour_map.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, shape.colour_map.data(), shape.colour_map.data() + n, shape.colour_map.data() + 2 * n);
    }
    const bool separate = shape.planar == PLANARCONFIG_SEPARATE;
    // Depths under 8 count as one byte here, while row_bytes below rounds the packed row up: ten
    // 1-bit pixels take 2 bytes. Picking out single pixels therefore works only for samples of
    // whole bytes. Packed depths must use contiguous strips, where rows are copied whole.
    const std::size_t sample_bytes = std::max<std::size_t>(shape.bits / 8u, 1);
    const std::size_t pixel_bytes = shape.samples * sample_bytes;
    const std::size_t row_bytes = (std::size_t{shape.width} * shape.samples * shape.bits + 7) / 8;
    const std::uint16_t planes = separate ? shape.samples : 1;
    // What one pixel contributes to one plane: a single sample when planes are separate, otherwise
    // the whole pixel.
    const std::size_t unit_bytes = separate ? sample_bytes : pixel_bytes;
    // The bytes of pixel (x, y) that belong to `plane`.
    const auto source = [&](std::uint32_t x, std::uint32_t y, std::uint16_t plane) {
        // For 8-bit RGB, 4 pixels wide, the green sample (plane 1) of pixel (2, 1) lies at 12 + 6
        // + 1 = 19.
        return samples.data() + y * row_bytes + x * pixel_bytes + (separate ? plane * sample_bytes : 0);
    };
    bool ok = true;
    if (shape.tile != 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, shape.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, shape.tile);
        for (std::uint16_t plane = 0; plane < planes; ++plane) {
            for (std::uint32_t ty = 0; ty < shape.height; ty += shape.tile) {
                for (std::uint32_t tx = 0; tx < shape.width; tx += shape.tile) {
                    // A tile is written at full size even where it hangs over the picture's edge;
                    // the part outside stays zero. A 20 × 20 picture in tiles of 16 takes four
                    // tiles, the last with only 4 × 4 real pixels.
                    std::vector<std::uint8_t> tile(std::size_t{shape.tile} * shape.tile * unit_bytes, 0);
                    for (std::uint32_t y = ty; y < std::min(ty + shape.tile, shape.height); ++y) {
                        for (std::uint32_t x = tx; x < std::min(tx + shape.tile, shape.width); ++x) {
                            std::memcpy(&tile[((y - ty) * shape.tile + (x - tx)) * unit_bytes], source(x, y, plane), unit_bytes);
                        }
                    }
                    // Once a write has failed, the short circuit skips the remaining ones, but the
                    // file is still closed below.
                    ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, plane) >= 0;
                }
            }
        }
    } else {
        // The default strip size is worked out from the row length, so width, depth, samples and
        // planar layout must be set by now.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, shape.rows_per_strip != 0 ? shape.rows_per_strip : TIFFDefaultStripSize(tif, 0));
        for (std::uint16_t plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < shape.height; ++y) {
                // libtiff may change the buffer it is given while encoding, so each row goes
                // through a copy and the caller's samples stay as they were.
                std::vector<std::uint8_t> line(separate ? shape.width * sample_bytes : row_bytes);
                if (separate) {
                    for (std::uint32_t x = 0; x < shape.width; ++x) std::memcpy(&line[x * sample_bytes], source(x, y, plane), sample_bytes);
                } else {
                    std::memcpy(line.data(), samples.data() + y * row_bytes, row_bytes);
                }
                ok = ok && TIFFWriteScanline(tif, line.data(), y, plane) >= 0;
            }
        }
    }
    // Closing writes out the pending data and the directory, so it has to come before the file is
    // read back.
    TIFFClose(tif);
    EXPECT_TRUE(ok) << "libtiff could not write the fixture";
    return tolvane::testing::read_file(path);
}

}  // namespace quantara::testing
