/*
 * Turns a buffer of palette indices into .pix bytes, either as one vector in memory or streamed
 * into a newly created file. Both routes check the size first, then build the header and pack rows
 * with the same helpers, so their bytes agree. The file route holds just one packed row and one
 * output buffer at a time, and has to end with an explicit flush.
 */
#include "pix4_writer.hpp"

#include <array>
#include <cassert>
#include <span>
#include <vector>

#include "failure.hpp"

namespace quantara {
namespace {

constexpr std::size_t BUFFER_SIZE = 8192;

// Bytes collect in a fixed buffer that goes to the file whenever it is full.
class BufferedFile {
public:
    explicit BufferedFile(tolvane::OutputFile& file) : file_(file), buffer_(BUFFER_SIZE) {}

    // The flush happens on the byte after the buffer fills, so a full buffer can still be waiting
    // when the last byte has been put.
    void put(std::uint8_t byte) {
        if (used_ == BUFFER_SIZE) flush();
        buffer_[used_++] = byte;
    }

    void flush() {
        try {
            file_.write(std::span<const std::uint8_t>(buffer_.data(), used_));
        } catch (const tolvane::IoError& error) {
            throw tolvane::fatal(error.description());
        }
        // Reached only when the write succeeded; a failed one leaves the count as it was.
        used_ = 0;
    }

private:
    // Held by reference, so the file must outlive this object.
    tolvane::OutputFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

void check_size(std::uint32_t width, std::uint32_t height) {
    // Zero passes: either side being 0 gives a file of just the 8 header bytes.
    if (width > PIX4_MAX_SIZE || height > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Picture too large for a .pix file: " + std::to_string(width) + "x" +
                                   std::to_string(height) + " pixels (at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }
}

// The header of a picture whose size check_size accepted.
std::array<std::uint8_t, PIX4_HEADER_BYTES> pix4_header(std::uint32_t width, std::uint32_t height) {
    // Low byte first: width 300 (0x012C) is stored as 2C 01. The casts would silently drop bits
    // above 16, hence the earlier size check.
    return {PIX4_MAGIC[0],
            PIX4_MAGIC[1],
            PIX4_MAGIC[2],
            PIX4_MAGIC[3],
            static_cast<std::uint8_t>(width & 0xFF),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height & 0xFF),
            static_cast<std::uint8_t>(height >> 8)};
}

}  // namespace

void pack_pix4_row(std::span<const std::uint8_t> row, std::uint8_t* out) {
    const std::size_t width = row.size();
    for (std::size_t x = 0; x < width; x += 2) {
        // Row {1, 2, 3} packs to 0x12, 0x30.
        const std::uint8_t second = x + 1 < width ? row[x + 1] : 0;
        *out++ = static_cast<std::uint8_t>(((row[x] & 0x0F) << 4) | (second & 0x0F));
    }
}

std::vector<std::uint8_t> pack_pix4_rows(const IndexBuffer& indices, std::uint32_t width, std::uint32_t height) {
    assert(indices.size() == std::size_t{width} * height);
    const auto row_bytes = static_cast<std::size_t>(pix4_row_bytes(width));
    std::vector<std::uint8_t> rows(row_bytes * height);
    for (std::size_t y = 0; y < height; ++y) {
        // Source and packed rows advance by different steps: at width 3, row 1 starts at index 3
        // but at byte 2.
        pack_pix4_row(std::span(indices.data() + y * width, width), rows.data() + y * row_bytes);
    }
    return rows;
}

std::vector<std::uint8_t> encode_pix4(std::uint32_t width, std::uint32_t height, const IndexBuffer& indices) {
    check_size(width, height);
    const auto header = pix4_header(width, height);
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    const std::vector<std::uint8_t> rows = pack_pix4_rows(indices, width, height);
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

tolvane::OutputFile write_pix4_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                                    const IndexBuffer& indices) {
    check_size(width, height);
    assert(indices.size() == std::size_t{width} * height);

    // The lambda confines the try block to creation while `file` stays in scope for the writing
    // below.
    tolvane::OutputFile file = [&] {
        try {
            return tolvane::OutputFile::create(path);
        } catch (const tolvane::IoError& error) {
            throw tolvane::Failure(std::string("Error creating file: ") + error.description(), tolvane::FATAL_STATUS);
        }
    }();

    BufferedFile out(file);
    for (const std::uint8_t byte : pix4_header(width, height)) out.put(byte);
    // Reused for every row without clearing, since packing overwrites all its bytes.
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(pix4_row_bytes(width)));
    for (std::size_t y = 0; y < height; ++y) {
        pack_pix4_row(std::span(indices.data() + y * width, width), packed.data());
        for (const std::uint8_t byte : packed) out.put(byte);
    }
    // BufferedFile has no destructor that writes, so without this the tail of the picture, up to
    // 8192 bytes, would be lost.
    out.flush();
    return file;
}

}  // namespace quantara
