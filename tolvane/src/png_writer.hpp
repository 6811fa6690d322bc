// A ".pix" picture as an indexed PNG, encoded by libspng one row at a time.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "byte_sink.hpp"
#include "pix4_reader.hpp"

namespace tolvane::tool {

// A failure that libspng reports while encoding, other than a failed write; the text is
// libspng's own description of its error code.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `picture` to `sink` as a PNG of colour type 3 (indexed) at 4 bits a pixel, not
// interlaced. Its PLTE chunk holds the 16 colours of quantara::PALETTE in index order, so that a
// pixel's PNG index is its ".pix" index; there is no tRNS chunk. Every pixel becomes a
// `scale` × `scale` block. The picture must not be empty and `scale` must lie from 1 to 16.
//
// Rows are encoded as they are made: besides libspng's row buffers and compressor state, only one
// output row (at most 512 KiB) is held, however large the picture, and the PNG reaches the sink in
// pieces as libspng produces them.
//
// A failed write throws what the sink threw (tolvane::IoError for a file), once libspng has
// stopped; the sink keeps what it received before. Any other failure throws PngError.
void write_png(const Pix4View& picture, std::uint32_t scale, ByteSink& sink);

}  // namespace tolvane::tool
