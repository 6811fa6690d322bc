// Truevision TGA: colour-mapped, true-colour and grey pictures, uncompressed or run-length
// encoded (types 1, 2, 3, 9, 10, 11), in any of the four origins.
//
// Alpha: a version 2 file says in its extension area whether the attribute bits are alpha, and
// whether its colour is premultiplied by it (then divided by alpha here); without one, the
// descriptor's count of attribute bits decides, except for 32-bit colour-map entries, whose fourth
// byte is alpha. 16-bit grey is grey with an attribute byte.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "byte_reader.hpp"
#include "decode_alpha.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

constexpr std::size_t HEADER_SIZE = 18;
constexpr std::size_t FOOTER_SIZE = 26;
constexpr std::size_t EXTENSION_SIZE = 495;
constexpr std::size_t ATTRIBUTES_TYPE_OFFSET = 494;
constexpr char FOOTER_SIGNATURE[] = "TRUEVISION-XFILE.";  // followed by its NUL in the file

struct Header {
    std::uint8_t id_length = 0;
    std::uint8_t map_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t map_first = 0;
    std::uint16_t map_length = 0;
    std::uint8_t map_entry_bits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixel_bits = 0;
    std::uint8_t descriptor = 0;

    std::uint8_t alpha_bits() const noexcept { return descriptor & 0x0F; }
    bool right_to_left() const noexcept { return (descriptor & 0x10) != 0; }
    bool top_down() const noexcept { return (descriptor & 0x20) != 0; }
    bool run_length() const noexcept { return image_type >= 9; }
    std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(image_type & 7); }
};

enum : std::uint8_t { COLOUR_MAPPED = 1, TRUE_COLOUR = 2, GREY = 3 };

// What the extension area of a version 2 file says about the attribute bits.
enum class Attributes : std::uint8_t {
    Undeclared,     // no such area, or a value it does not define
    NotAlpha,       // types 0 to 2
    Alpha,          // type 3
    Premultiplied,  // type 4: alpha, and the colour was multiplied by it
};

Attributes extension_attributes(FileBytes file) {
    if (file.size() < HEADER_SIZE + FOOTER_SIZE) return Attributes::Undeclared;
    const std::uint8_t* footer = file.data() + file.size() - FOOTER_SIZE;
    if (std::memcmp(footer + 8, FOOTER_SIGNATURE, sizeof FOOTER_SIGNATURE) != 0) return Attributes::Undeclared;
    ByteReader reader(file);
    reader.seek(file.size() - FOOTER_SIZE);
    const std::uint32_t offset = reader.u32le();
    if (offset < HEADER_SIZE || offset > file.size() - FOOTER_SIZE ||
        file.size() - FOOTER_SIZE - offset < EXTENSION_SIZE) {
        return Attributes::Undeclared;
    }
    reader.seek(offset);
    if (reader.u16le() < EXTENSION_SIZE) return Attributes::Undeclared;
    const std::uint8_t attributes = file[offset + ATTRIBUTES_TYPE_OFFSET];
    if (attributes <= 2) return Attributes::NotAlpha;
    if (attributes == 3) return Attributes::Alpha;
    if (attributes == 4) return Attributes::Premultiplied;
    return Attributes::Undeclared;
}

std::uint8_t expand5(unsigned value) { return static_cast<std::uint8_t>(value << 3 | value >> 2); }

// A 15- or 16-bit, 24-bit or 32-bit little-endian BGR(A) value as RGBA.
std::array<std::uint8_t, 4> colour(const std::uint8_t* bytes, unsigned bits, bool alpha) {
    switch (bits) {
        case 15:
        case 16: {
            const unsigned v = static_cast<unsigned>(bytes[0] | bytes[1] << 8);
            const std::uint8_t a = alpha && bits == 16 ? ((v & 0x8000) != 0 ? 255 : 0) : 255;
            return {expand5(v >> 10 & 31), expand5(v >> 5 & 31), expand5(v & 31), a};
        }
        case 24: return {bytes[2], bytes[1], bytes[0], 255};
        default: return {bytes[2], bytes[1], bytes[0], alpha ? bytes[3] : std::uint8_t{255}};
    }
}

// The pixel values of the picture in file order, from a raw or run-length encoded stream. A run
// or raw packet that goes past the last pixel is cut there.
class PixelStream {
public:
    PixelStream(ByteReader& reader, std::size_t pixel_bytes, bool run_length)
        : reader_(reader), pixel_bytes_(pixel_bytes), run_length_(run_length) {}

    const std::uint8_t* next() {
        if (!run_length_) return reader_.take(pixel_bytes_).data();
        if (left_ == 0) {
            const std::uint8_t packet = reader_.u8();
            left_ = (packet & 0x7F) + 1u;
            repeat_ = (packet & 0x80) != 0;
            if (repeat_) value_ = reader_.take(pixel_bytes_).data();
        }
        --left_;
        return repeat_ ? value_ : reader_.take(pixel_bytes_).data();
    }

private:
    ByteReader& reader_;
    std::size_t pixel_bytes_;
    bool run_length_;
    unsigned left_ = 0;
    bool repeat_ = false;
    const std::uint8_t* value_ = nullptr;
};

}  // namespace

Picture decode_tga(FileBytes file) {
    ByteReader reader(file);
    if (file.size() < HEADER_SIZE) throw DecodeError("file is too short for a TGA header");
    Header h;
    h.id_length = reader.u8();
    h.map_type = reader.u8();
    h.image_type = reader.u8();
    h.map_first = reader.u16le();
    h.map_length = reader.u16le();
    h.map_entry_bits = reader.u8();
    reader.skip(4);  // x and y origin of the screen position
    h.width = reader.u16le();
    h.height = reader.u16le();
    h.pixel_bits = reader.u8();
    h.descriptor = reader.u8();

    const std::uint8_t kind = h.kind();
    if (h.image_type != 1 && h.image_type != 2 && h.image_type != 3 && h.image_type != 9 && h.image_type != 10 &&
        h.image_type != 11) {
        throw DecodeError("TGA image type " + std::to_string(h.image_type) + " is not supported");
    }
    if (h.map_type > 1) throw DecodeError("invalid TGA colour map type");
    if (kind == COLOUR_MAPPED && h.map_type != 1) throw DecodeError("colour-mapped TGA without a colour map");
    if (h.width == 0 || h.height == 0) throw DecodeError("TGA picture has no pixels");

    const Attributes attributes = extension_attributes(file);
    const bool attribute_alpha = attributes == Attributes::Undeclared ? h.alpha_bits() != 0 : attributes != Attributes::NotAlpha;
    const bool premultiplied = attributes == Attributes::Premultiplied;

    reader.skip(h.id_length);

    // The colour map, as RGBA; present in other types too, where it is skipped.
    std::vector<std::array<std::uint8_t, 4>> map;
    bool map_alpha = false;
    if (h.map_type == 1) {
        const unsigned entry_bits = h.map_entry_bits;
        const std::size_t entry_bytes = (entry_bits + 7u) / 8u;
        const auto entries = reader.take(std::uint64_t{h.map_length} * entry_bytes);
        if (kind == COLOUR_MAPPED) {
            if (entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32) {
                throw DecodeError("TGA colour map entries of " + std::to_string(entry_bits) + " bits are not supported");
            }
            map_alpha = entry_bits == 32 ? attributes != Attributes::NotAlpha : entry_bits == 16 && attribute_alpha;
            map.reserve(h.map_length);
            for (std::size_t i = 0; i < h.map_length; ++i) {
                map.push_back(colour(entries.data() + i * entry_bytes, entry_bits, map_alpha));
                if (map_alpha && premultiplied) unpremultiply_pixels(map.back().data(), 1, 4);
            }
        }
    }

    const unsigned bits = h.pixel_bits;
    bool valid_depth = false;
    Layout layout = RGB8;
    switch (kind) {
        case COLOUR_MAPPED:
            valid_depth = bits == 8 || bits == 16;
            layout = map_alpha ? RGBA8 : RGB8;
            break;
        case TRUE_COLOUR:
            valid_depth = bits == 15 || bits == 16 || bits == 24 || bits == 32;
            layout = (bits == 16 || bits == 32) && attribute_alpha ? RGBA8 : RGB8;
            break;
        default:
            valid_depth = bits == 8 || bits == 16;
            layout = bits == 16 && attribute_alpha ? GREY_ALPHA8 : GREY8;
            break;
    }
    if (!valid_depth) throw DecodeError("TGA pixel depth " + std::to_string(bits) + " is not supported for this type");
    const std::size_t pixel_bytes = (bits + 7u) / 8u;

    // Refuse a file that cannot hold the pixels before allocating: raw pixels take their full
    // size, and a run-length packet covers at most 128 pixels.
    checked_picture_bytes(h.width, h.height, layout);
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    const std::uint64_t least_bytes = h.run_length() ? (pixels + 127) / 128 * (1 + pixel_bytes) : pixels * pixel_bytes;
    if (least_bytes > reader.remaining()) throw DecodeError("file is truncated");

    Picture picture = Picture::allocate(h.width, h.height, layout);
    PixelStream stream(reader, pixel_bytes, h.run_length());
    const std::uint8_t channels = layout.channels;
    for (std::uint32_t row = 0; row < h.height; ++row) {
        const std::uint32_t y = h.top_down() ? row : h.height - 1u - row;
        std::uint8_t* out = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t column = 0; column < h.width; ++column) {
            const std::uint32_t x = h.right_to_left() ? h.width - 1u - column : column;
            std::uint8_t* pixel = out + std::size_t{x} * channels;
            const std::uint8_t* value = stream.next();
            if (kind == GREY) {
                pixel[0] = value[0];
                if (channels == 2) {
                    pixel[1] = value[1];
                    if (premultiplied) pixel[0] = unpremultiply(value[0], value[1]);
                }
                continue;
            }
            std::array<std::uint8_t, 4> rgba;
            if (kind == COLOUR_MAPPED) {
                const unsigned index = bits == 8 ? value[0] : static_cast<unsigned>(value[0] | value[1] << 8);
                if (index < h.map_first || index - h.map_first >= map.size()) {
                    throw DecodeError("TGA colour index is outside the colour map");
                }
                rgba = map[index - h.map_first];
            } else {
                rgba = colour(value, bits, attribute_alpha);
                if (channels == 4 && premultiplied) unpremultiply_pixels(rgba.data(), 1, 4);
            }
            std::memcpy(pixel, rgba.data(), channels);
        }
    }
    return picture;
}

}  // namespace quantara
