#include "pix4_writer.hpp"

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
        used_ = 0;
    }

private:
    tolvane::OutputFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

}  // namespace

tolvane::OutputFile write_pix4_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                                    const IndexBuffer& indices) {
    if (width > PIX4_MAX_SIZE || height > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Picture too large for a .pix file: " + std::to_string(width) + "x" +
                                   std::to_string(height) + " pixels (at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }
    assert(indices.size() == std::size_t{width} * height);

    tolvane::OutputFile file = [&] {
        try {
            return tolvane::OutputFile::create(path);
        } catch (const tolvane::IoError& error) {
            throw tolvane::Failure(std::string("Error creating file: ") + error.description(), tolvane::FATAL_STATUS);
        }
    }();

    BufferedFile out(file);
    for (const std::uint8_t byte : PIX4_MAGIC) out.put(byte);
    out.put(static_cast<std::uint8_t>(width & 0xFF));
    out.put(static_cast<std::uint8_t>(width >> 8));
    out.put(static_cast<std::uint8_t>(height & 0xFF));
    out.put(static_cast<std::uint8_t>(height >> 8));
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = indices.data() + y * width;
        for (std::size_t x = 0; x < width; x += 2) {
            const std::uint8_t second = x + 1 < width ? row[x + 1] : 0;
            out.put(static_cast<std::uint8_t>((row[x] << 4) | (second & 0x0F)));
        }
    }
    out.flush();
    return file;
}

}  // namespace quantara
