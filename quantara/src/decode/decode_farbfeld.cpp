// farbfeld: "farbfeld", width and height as 32-bit big-endian, then width × height pixels of four
// 16-bit big-endian samples (R, G, B, A), rows from the top.
#include <cstring>

#include "byte_reader.hpp"
#include "decoders.hpp"

namespace quantara {

Picture decode_farbfeld(FileBytes file) {
    ByteReader reader(file);
    constexpr char MAGIC[] = "farbfeld";
    if (file.size() < 8 || std::memcmp(file.data(), MAGIC, 8) != 0) throw DecodeError("not a farbfeld file");
    reader.skip(8);
    const std::uint32_t width = reader.u32be();
    const std::uint32_t height = reader.u32be();
    // No pixels at all: refused, since a zero width would otherwise leave billions of empty rows
    // for this loop and every later stage to walk.
    if (width == 0 || height == 0) throw DecodeError("farbfeld picture has no pixels");

    const std::uint64_t bytes = checked_picture_bytes(width, height, RGBA16);
    if (bytes > reader.remaining()) throw DecodeError("file is truncated");

    Picture picture = Picture::allocate(width, height, RGBA16);
    const std::size_t row_samples = picture.row_samples();
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto source = reader.take(row_samples * 2);
        std::uint16_t* row = picture.mutable_row<std::uint16_t>(y);
        for (std::size_t i = 0; i < row_samples; ++i) {
            row[i] = static_cast<std::uint16_t>(source[2 * i] << 8 | source[2 * i + 1]);
        }
    }
    return picture;
}

}  // namespace quantara
