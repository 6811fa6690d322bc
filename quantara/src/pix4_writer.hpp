// The ".pix" encoder, the one that every program writing the format uses: the packing of rows,
// the whole file in memory, and the file written through a small buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files.hpp"
#include "pix4_format.hpp"
#include "quantize.hpp"

namespace quantara {

// One row of palette indices (`width` of them) packed as the format holds it: two pixels a byte,
// the left one in the high nibble, the low nibble of an odd width's last byte 0. Only the low four
// bits of each index count. `out` takes pix4_row_bytes(width) bytes.
void pack_pix4_row(std::span<const std::uint8_t> row, std::uint8_t* out);

// Every row of a width × height picture, packed, one after the other (the file without its header).
std::vector<std::uint8_t> pack_pix4_rows(const IndexBuffer& indices, std::uint32_t width, std::uint32_t height);

// The whole file: the header, then the packed rows. Throws tolvane::Failure for a size the
// header cannot hold, as write_pix4_file does.
std::vector<std::uint8_t> encode_pix4(std::uint32_t width, std::uint32_t height, const IndexBuffer& indices);

// Create (or empty) the file at `path` and write the picture through one 8192-byte buffer. The
// file is returned still open; it closes when the result goes away.
// Throws tolvane::Failure: "Error creating file: <description>" (status 101) when the file cannot
// be created, a generic fatal report (status 101) when a write fails, and a message of its own
// when a size does not fit the header (checked before the file is created).
tolvane::OutputFile write_pix4_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                                    const IndexBuffer& indices);

}  // namespace quantara
