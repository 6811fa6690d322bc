// QOI through the reference single-header decoder. The header is checked here first, so that
// the library is only handed files whose picture fits the decode limit; the library then decodes
// straight into the picture's samples.
//
// The library reads at most up to the last 8 bytes of the data for its chunks (the end marker's
// room) and stops at the picture's pixel count, so a cut-off stream can neither read past the
// buffer nor loop: the pixels after the cut repeat the last decoded one, as in the reference tools.
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.hpp"
#include "decoders.hpp"

namespace {

// The one buffer that qoi_decode may take: the picture's samples, prepared by decode_qoi for
// exactly the size that the checked header needs. Any other request fails, and nothing is freed.
thread_local void* qoi_buffer = nullptr;
thread_local std::size_t qoi_buffer_size = 0;

void* qoi_take_buffer(std::size_t size) noexcept {
    if (qoi_buffer == nullptr || size != qoi_buffer_size) return nullptr;
    void* buffer = qoi_buffer;
    qoi_buffer = nullptr;
    return buffer;
}

}  // namespace

#define QOI_NO_STDIO
#define QOI_MALLOC(size) qoi_take_buffer(static_cast<std::size_t>(size))
#define QOI_FREE(pointer) static_cast<void>(pointer)
#define QOI_IMPLEMENTATION
#include <qoi.h>

namespace quantara {

namespace {

constexpr std::size_t HEADER_SIZE = 14;
constexpr std::size_t END_MARKER_SIZE = 8;
constexpr std::uint64_t MAX_RUN = 62;  // pixels; no chunk covers more

}  // namespace

Picture decode_qoi(FileBytes file) {
    ByteReader reader(file);
    if (file.size() < 4 || std::memcmp(file.data(), "qoif", 4) != 0) throw DecodeError("not a QOI file");
    reader.skip(4);
    const std::uint32_t width = reader.u32be();
    const std::uint32_t height = reader.u32be();
    const std::uint8_t channels = reader.u8();
    const std::uint8_t colourspace = reader.u8();
    if (channels != 3 && channels != 4) throw DecodeError("QOI channel count " + std::to_string(channels) + " is invalid");
    if (colourspace > 1) throw DecodeError("QOI colour space " + std::to_string(colourspace) + " is invalid");
    if (width == 0 || height == 0) throw DecodeError("QOI picture has no pixels");
    const Layout layout = channels == 4 ? RGBA8 : RGB8;
    const std::uint64_t bytes = checked_picture_bytes(width, height, layout);
    // The library's own ceiling on the pixel count, and its int sizes.
    if (std::uint64_t{width} * height >= QOI_PIXELS_MAX) throw DecodeError("QOI picture is too large");
    // A stream cut short decodes with its last pixel repeated, as in the reference tools; but a
    // file too short to hold even one chunk per run of pixels is refused before its picture is
    // allocated.
    if (file.size() < HEADER_SIZE + END_MARKER_SIZE ||
        file.size() - HEADER_SIZE - END_MARKER_SIZE < (std::uint64_t{width} * height + MAX_RUN - 1) / MAX_RUN) {
        throw DecodeError("file is truncated");
    }
    if (file.size() > static_cast<std::size_t>(INT_MAX)) throw DecodeError("QOI file is too large");

    Picture picture = Picture::allocate(width, height, layout);
    // The library writes one packed block of rows: the picture's own samples when its rows are
    // packed, else a staging buffer copied row by row afterwards.
    const std::size_t row_bytes = picture.row_samples();
    const bool packed = height == 1 || picture.mutable_row<std::uint8_t>(1) == picture.mutable_row<std::uint8_t>(0) + row_bytes;
    std::vector<std::uint8_t> staging;
    if (!packed) {
        check_decode_memory(2 * bytes, "QOI picture and its decoding buffer");
        staging.resize(static_cast<std::size_t>(bytes));
    }
    qoi_buffer = packed ? picture.mutable_row<std::uint8_t>(0) : staging.data();
    qoi_buffer_size = static_cast<std::size_t>(bytes);
    qoi_desc desc{};
    void* pixels = qoi_decode(file.data(), static_cast<int>(file.size()), &desc, channels);
    qoi_buffer = nullptr;
    if (pixels == nullptr) throw DecodeError("invalid QOI data");
    if (!packed) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::memcpy(picture.mutable_row<std::uint8_t>(y), staging.data() + std::size_t{y} * row_bytes, row_bytes);
        }
    }
    return picture;
}

}  // namespace quantara
