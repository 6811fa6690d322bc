// Icon files: a 6-byte header (0, type 1 for icons or 2 for cursors, entry count), a directory of
// 16-byte entries (width and height as one byte each, 0 meaning 256; colour count; planes or hot
// spot; bits per pixel; the entry's size and offset in the file), then each entry's picture, a PNG
// file or a bitmap without file header (see bmp_dib.hpp).
//
// The decoded picture is the largest entry by the directory's width × height, then by its bits per
// pixel; the first of equals wins. A PNG entry comes out in the PNG decoder's layout, a bitmap
// entry as RGBA8.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "bmp_dib.hpp"
#include "byte_reader.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct IconEntry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;

    std::uint64_t area() const noexcept { return std::uint64_t{width} * height; }
};

IconEntry read_entry(ByteReader& reader) {
    IconEntry entry;
    const std::uint8_t width = reader.u8();
    const std::uint8_t height = reader.u8();
    entry.width = width == 0 ? 256 : width;
    entry.height = height == 0 ? 256 : height;
    reader.skip(4);  // colour count, reserved, planes
    entry.bit_count = reader.u16le();
    entry.size = reader.u32le();
    entry.offset = reader.u32le();
    return entry;
}

}  // namespace

Picture decode_ico(FileBytes file) {
    ByteReader reader(file);
    const std::uint16_t reserved = reader.u16le();
    const std::uint16_t type = reader.u16le();
    if (reserved != 0 || (type != 1 && type != 2)) throw DecodeError("not an ICO file");
    const std::uint16_t count = reader.u16le();
    if (count == 0) throw DecodeError("icon has no pictures");

    IconEntry best = read_entry(reader);
    for (std::uint16_t i = 1; i < count; ++i) {
        const IconEntry entry = read_entry(reader);
        if (entry.area() > best.area() || (entry.area() == best.area() && entry.bit_count > best.bit_count)) {
            best = entry;
        }
    }

    if (best.offset > file.size() || best.size > file.size() - best.offset) {
        throw DecodeError("icon picture of " + std::to_string(best.size) + " bytes at offset " +
                          std::to_string(best.offset) + " lies past the end of the file");
    }
    const FileBytes data = file.subspan(best.offset, best.size);
    if (data.size() >= PNG_SIGNATURE.size() && std::memcmp(data.data(), PNG_SIGNATURE.data(), PNG_SIGNATURE.size()) == 0) {
        return decode_png(data);
    }
    return decode_icon_bitmap(data);
}

}  // namespace quantara
