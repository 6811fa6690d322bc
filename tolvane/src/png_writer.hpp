// A ".pix" picture as an indexed PNG, encoded by libspng one row at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>

#include "byte_sink.hpp"
#include "pix4_reader.hpp"

namespace tolvane::tool {

// The eight bytes every PNG file begins with.
inline constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// A failure that libspng reports while encoding, other than a failed write; the text is
// libspng's own description of its error code.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `picture` to `sink` as a PNG of colour type 3 (indexed) at 4 bits a pixel, not
// interlaced. Its PLTE chunk holds the 16 colours of quantara::PALETTE in index order, so that a
// pixel's PNG index is its ".pix" index. There is no tRNS chunk, unless `transparent_zero`: then
// one tRNS entry makes index 0 fully transparent and leaves the others opaque. Every pixel becomes
// a `scale` × `scale` block. The picture must not be empty and `scale` must lie from 1 to 16.
//
// Rows are encoded as they are made: besides libspng's row buffers and compressor state, only one
// output row (at most 512 KiB) is held, however large the picture, and the PNG reaches the sink in
// pieces as libspng produces them.
//
// A failed write throws what the sink threw (tolvane::IoError for a file), once libspng has
// stopped; the sink keeps what it received before. Any other failure throws PngError.
void write_png(const Pix4View& picture, std::uint32_t scale, ByteSink& sink, bool transparent_zero = false);

// Makes row `y` of an RGB picture: 3 bytes a pixel, red first, into `row`.
using RgbRowMaker = std::function<void(std::uint32_t y, std::span<std::uint8_t> row)>;

// Writes a `width` × `height` picture (neither 0, both below 2^31) as an 8-bit RGB PNG, not
// interlaced, asking `make_row` for each row in turn from the top. Failures as write_png.
void write_rgb_png(std::uint32_t width, std::uint32_t height, const RgbRowMaker& make_row, ByteSink& sink);

}  // namespace tolvane::tool
