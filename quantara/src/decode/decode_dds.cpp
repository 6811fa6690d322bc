// DDS textures: the top level of the first surface, block-compressed (BC1 to BC5, as FourCC or in
// the extended header) or uncompressed with channel masks, decoded to 8-bit RGBA.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "byte_reader.hpp"
#include "decode_alpha.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

// Turns the first surface of a DDS file into an RGBA8 picture. decode_dds checks the magic, the
// header size and the dimensions, and read_format reduces the different ways of naming a pixel
// format to one Format. That Format tells where the pixels start, how many bytes they take and
// which of the two loops, decode_uncompressed or decode_blocks, unpacks them. The byte count is
// compared with the rest of the file before either loop runs, because both read through raw
// pointers without checks of their own. Bad input ends in a DecodeError.
constexpr std::uint32_t HEADER_SIZE = 124;
constexpr std::uint32_t DX10_HEADER_SIZE = 20;

// Pixel format flags.
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_ALPHA = 0x2;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;
constexpr std::uint32_t DDPF_LUMINANCE = 0x20000;

// The alpha mode in the last word of the extended header.
constexpr std::uint32_t ALPHA_MODE_MASK = 0x7;
constexpr std::uint32_t ALPHA_MODE_PREMULTIPLIED = 2;

// The parameter type takes four characters and their terminating zero. The first character lands
// in the lowest byte, as u32le reads it from the file, so "DXT1" gives 0x31545844. Being
// constexpr, the result can serve as a case label.
constexpr std::uint32_t fourcc(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// Masks stands for uncompressed pixels; the others are block codecs with 4 × 4 pixels to a block.
enum class Codec : std::uint8_t { BC1, BC2, BC3, BC4, BC5, Masks };

struct Format {
    Codec codec = Codec::Masks;
    // Colour multiplied by alpha: DXT2 and DXT4, and any format whose extended header says so.
    bool premultiplied = false;
    // Uncompressed pixels: bytes per pixel and the mask of each channel (0: absent).
    std::uint32_t pixel_bytes = 0;
    // In the order red, green, blue, alpha; with luminance, the first entry is the grey mask and
    // the next two stay 0.
    std::array<std::uint32_t, 4> masks{};
    bool luminance = false;
    // Counted from the start of the file: 4 bytes of magic and 124 of header give 128, and the
    // extended header moves it to 148.
    std::uint32_t data_offset = 4 + HEADER_SIZE;  // past the extended header, when there is one
};

// BC1 and BC4 store 16 pixels in one 8-byte half; the other block codecs store two such halves.
// Masks would also get 16 here, so callers must rule it out first.
std::uint32_t block_bytes(Codec codec) { return codec == Codec::BC1 || codec == Codec::BC4 ? 8 : 16; }

// A FourCC as its four characters in quotes, or as a hexadecimal number where some are not
// printable (older writers store a format number there, such as 113 for 16-bit float RGBA).
std::string describe_fourcc(std::uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Where char is signed, bytes from 0x80 up turn negative and fail the first test below;
        // where it is unsigned they fail the second. Either way they count as not printable.
        const auto c = static_cast<char>(code >> (8 * i) & 0xff);
        if (c < 0x20 || c > 0x7e) {
            // The whole code is written anew as eight digits, dropping characters already
            // gathered: 113 starts with a printable 'q' but then has a zero byte, and comes out as
            // 0x00000071.
            std::string hex = "0x";
            for (int shift = 28; shift >= 0; shift -= 4) hex += "0123456789abcdef"[code >> shift & 0xf];
            return hex;
        }
        text += c;
    }
    return "\"" + text + "\"";
}

// The DXGI formats of the extended header that this decoder reads.
Format dx10_format(std::uint32_t dxgi) {
    Format format;
    switch (dxgi) {
        // Typeless, plain and sRGB variants share a case, since samples are passed on as stored.
        // The signed variants of BC4 and BC5 (81 and 84) end in the default, as decode_levels
        // reads its end points as unsigned.
        case 70: case 71: case 72: format.codec = Codec::BC1; break;
        case 73: case 74: case 75: format.codec = Codec::BC2; break;
        case 76: case 77: case 78: format.codec = Codec::BC3; break;
        case 79: case 80: format.codec = Codec::BC4; break;
        case 82: case 83: format.codec = Codec::BC5; break;
        case 27: case 28: case 29:  // R8G8B8A8
            format.pixel_bytes = 4;
            format.masks = {0xffu, 0xff00u, 0xff0000u, 0xff000000u};
            break;
        case 87: case 90: case 91:  // B8G8R8A8
            format.pixel_bytes = 4;
            format.masks = {0xff0000u, 0xff00u, 0xffu, 0xff000000u};
            break;
        case 88: case 92: case 93:  // B8G8R8X8
            format.pixel_bytes = 4;
            // The fourth byte is padding; a mask of 0 makes channel() return its fallback, so the
            // pixel is opaque.
            format.masks = {0xff0000u, 0xff00u, 0xffu, 0};
            break;
        default:
            throw DecodeError("DDS pixel format (DXGI " + std::to_string(dxgi) + ") is not supported");
    }
    return format;
}

Format read_format(ByteReader& in) {
    // The pixel format starts 72 bytes into the header, after the 4 bytes of magic. The seek is
    // absolute, so it does not depend on how far the caller has read.
    in.seek(4 + 72);
    in.skip(4);  // the pixel format's own size, which writers do not always fill in
    const std::uint32_t flags = in.u32le();
    const std::uint32_t code = in.u32le();
    const std::uint32_t bit_count = in.u32le();
    std::array<std::uint32_t, 4> masks{};
    for (auto& mask : masks) mask = in.u32le();

    Format format;
    // The FourCC flag takes precedence: the bit count and masks read above are then ignored.
    if (flags & DDPF_FOURCC) {
        switch (code) {
            case fourcc("DXT1"): format.codec = Codec::BC1; break;
            case fourcc("DXT2"): format.codec = Codec::BC2; format.premultiplied = true; break;
            case fourcc("DXT3"): format.codec = Codec::BC2; break;
            case fourcc("DXT4"): format.codec = Codec::BC3; format.premultiplied = true; break;
            case fourcc("DXT5"): format.codec = Codec::BC3; break;
            case fourcc("ATI1"): case fourcc("BC4U"): format.codec = Codec::BC4; break;
            case fourcc("ATI2"): case fourcc("BC5U"): format.codec = Codec::BC5; break;
            case fourcc("DX10"): {
                in.seek(4 + HEADER_SIZE);
                // This assignment replaces the whole Format, so the alpha mode and the data offset
                // must be set after it.
                format = dx10_format(in.u32le());
                in.skip(12);  // resource dimension, flags, array size
                format.premultiplied = (in.u32le() & ALPHA_MODE_MASK) == ALPHA_MODE_PREMULTIPLIED;
                format.data_offset += DX10_HEADER_SIZE;
                break;
            }
            default: throw DecodeError("DDS FourCC " + describe_fourcc(code) + " is not supported");
        }
        return format;
    }
    if ((flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA)) == 0) throw DecodeError("DDS pixel format is not supported");
    if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
        throw DecodeError("DDS pixels of " + std::to_string(bit_count) + " bits are not supported");
    }
    format.pixel_bytes = bit_count / 8;
    format.luminance = (flags & DDPF_LUMINANCE) != 0;
    if (flags & (DDPF_RGB | DDPF_LUMINANCE)) {
        // Only masks that the flags ask for are copied. The rest stay 0, so stray values in unused
        // fields cannot fail the checks below.
        format.masks[0] = masks[0];
        if (!format.luminance) {
            format.masks[1] = masks[1];
            format.masks[2] = masks[2];
        }
    }
    // Without either alpha flag the mask stays 0 and the picture is opaque. With DDPF_ALPHA alone
    // the colour masks are 0 instead, which gives black pixels with the stored alpha.
    if (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) format.masks[3] = masks[3];
    const std::uint64_t limit = bit_count == 32 ? 0xffffffffu : (std::uint64_t{1} << bit_count) - 1;
    for (const std::uint32_t mask : format.masks) {
        if (mask > limit) throw DecodeError("DDS channel mask is wider than the pixel");
        // A mask must be one run of bits for the value to scale to 8 bits.
        const std::uint32_t bits = mask == 0 ? 0 : mask >> std::countr_zero(mask);
        // Adding 1 to a solid run carries past all of it: 0x7E0 shifts down to 0x3F, and 0x3F &
        // 0x40 is 0. A gap leaves a bit standing: 5 & 6 is 4. The 0 case above avoids a shift by
        // 32, which is undefined.
        if ((bits & (bits + 1)) != 0) {
            throw DecodeError("DDS channel mask is not contiguous");
        }
    }
    return format;
}

// A channel of an uncompressed pixel, scaled to 8 bits; `fallback` when the channel is absent.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask, std::uint8_t fallback) {
    if (mask == 0) return fallback;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    const std::uint64_t value = (pixel & mask) >> shift;
    // Rounded to nearest: 16 in a 5-bit field gives (16 × 255 + 15) / 31 = 132, and the full field
    // gives 255. The 64-bit value keeps the product from overflowing when the mask is wide.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// Rows are taken as tightly packed, with no padding between them; `data` must hold width × height
// × pixel_bytes bytes.
void decode_uncompressed(std::span<const std::uint8_t> data, const Format& format, Picture& picture) {
    const std::size_t row_bytes = static_cast<std::size_t>(picture.width()) * format.pixel_bytes;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = data.data() + row_bytes * y;
        std::uint8_t* out = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < picture.width(); ++x) {
            // Assembled with the first byte lowest, so bytes 0x34 0x12 give 0x1234 and the masks
            // apply whatever the machine's byte order.
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < format.pixel_bytes; ++i) pixel |= static_cast<std::uint32_t>(in[i]) << (8 * i);
            in += format.pixel_bytes;
            const std::uint8_t r = channel(pixel, format.masks[0], 0);
            out[0] = r;
            out[1] = format.luminance ? r : channel(pixel, format.masks[1], 0);
            out[2] = format.luminance ? r : channel(pixel, format.masks[2], 0);
            out[3] = channel(pixel, format.masks[3], 255);
            // This must follow the write of out[3], which it divides by: colour 64 with alpha 128
            // becomes 128.
            if (format.premultiplied) unpremultiply_pixels(out, 1, 4);
            out += 4;
        }
    }
}

using Texel = std::array<std::uint8_t, 4>;
using Block = std::array<Texel, 16>;

// The top bits of each field are repeated below it, so that the range reaches both 0 and 255: red
// 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
Texel expand_565(std::uint16_t value) {
    const auto r = static_cast<unsigned>(value >> 11 & 0x1f);
    const auto g = static_cast<unsigned>(value >> 5 & 0x3f);
    const auto b = static_cast<unsigned>(value & 0x1f);
    return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
            static_cast<std::uint8_t>(b << 3 | b >> 2), 255};
}

// Weighted mean of the colours, rounded down; between 255 and 0, weights 2 and 1 give 170. Alpha
// is not mixed but set opaque.
Texel mix(const Texel& a, const Texel& b, unsigned wa, unsigned wb) {
    Texel result{};
    for (std::size_t c = 0; c < 3; ++c) result[c] = static_cast<std::uint8_t>((a[c] * wa + b[c] * wb) / (wa + wb));
    result[3] = 255;
    return result;
}

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The colour half of a block. On its own (BC1) the order of the two end points chooses between
// four colours and three colours plus transparent black; under an alpha block it is always four.
void decode_colour(const std::uint8_t* p, bool allow_transparent, Block& block) {
    const std::uint16_t c0 = u16_at(p);
    const std::uint16_t c1 = u16_at(p + 2);
    std::array<Texel, 4> palette{expand_565(c0), expand_565(c1), {}, {}};
    // The packed 16-bit values are compared, not the expanded colours. Equal end points count as
    // the three-colour case when transparency is allowed.
    if (c0 > c1 || !allow_transparent) {
        palette[2] = mix(palette[0], palette[1], 2, 1);
        palette[3] = mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = mix(palette[0], palette[1], 1, 1);
        palette[3] = {0, 0, 0, 0};
    }
    const std::uint32_t indices = u32_at(p + 4);
    // Two bits per texel, the lowest pair first, row by row: a low byte of 0xE4 gives the first
    // four texels entries 0, 1, 2 and 3.
    for (std::size_t i = 0; i < 16; ++i) block[i] = palette[indices >> (2 * i) & 3];
}

// An interpolated 8-bit channel block (the alpha of BC3, the channels of BC4 and BC5).
std::array<std::uint8_t, 16> decode_levels(const std::uint8_t* p) {
    const unsigned a0 = p[0];
    const unsigned a1 = p[1];
    std::array<std::uint8_t, 8> levels{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
    // The order of the end points selects the table. 210 and 0 give six steps between them: 180,
    // 150, 120, 90, 60, 30. 0 and 100 give four, 20, 40, 60, 80, and leave two entries for exact 0
    // and 255.
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i) levels[i + 1] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (unsigned i = 1; i < 5; ++i) levels[i + 1] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1) / 5);
        levels[6] = 0;
        levels[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits and cross byte boundaries (the third uses bits 6 to 8),
    // so the six bytes are joined before they are split.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(p[2 + i]) << (8 * i);
    std::array<std::uint8_t, 16> result{};
    for (std::size_t i = 0; i < 16; ++i) result[i] = levels[bits >> (3 * i) & 7];
    return result;
}

Block decode_block(const std::uint8_t* p, const Format& format) {
    Block block{};
    switch (format.codec) {
        case Codec::BC1:
            decode_colour(p, true, block);
            break;
        case Codec::BC2:
            // Colour comes first because decode_colour writes whole texels, alpha included; the
            // loop then puts in the stored alpha.
            decode_colour(p + 8, false, block);
            for (std::size_t i = 0; i < 16; ++i) {
                // The low half of each byte belongs to the earlier texel. Multiplying by 17 maps
                // 0..15 onto 0..255 exactly, so 8 becomes 136.
                block[i][3] = static_cast<std::uint8_t>((p[i / 2] >> (4 * (i % 2)) & 0xf) * 17);
            }
            break;
        case Codec::BC3: {
            decode_colour(p + 8, false, block);
            const auto alpha = decode_levels(p);
            for (std::size_t i = 0; i < 16; ++i) block[i][3] = alpha[i];
            break;
        }
        case Codec::BC4: {
            const auto grey = decode_levels(p);
            for (std::size_t i = 0; i < 16; ++i) block[i] = {grey[i], grey[i], grey[i], 255};
            break;
        }
        case Codec::BC5: {
            const auto red = decode_levels(p);
            const auto green = decode_levels(p + 8);
            // Two channels are stored, red in the first 8 bytes and green in the next; blue is set
            // to 0, not derived from them.
            for (std::size_t i = 0; i < 16; ++i) block[i] = {red[i], green[i], 0, 255};
            break;
        }
        case Codec::Masks:
            break;
    }
    // Done last, when each texel has its final alpha; opaque texels come through unchanged.
    if (format.premultiplied) {
        for (auto& texel : block) unpremultiply_pixels(texel.data(), 1, 4);
    }
    return block;
}

void decode_blocks(std::span<const std::uint8_t> data, const Format& format, Picture& picture) {
    // Rounded up, since a partly covered edge still has a whole block in the file: a width of 5
    // takes two blocks, and the second supplies one column.
    const std::uint32_t blocks_across = (picture.width() + 3) / 4;
    const std::uint32_t blocks_down = (picture.height() + 3) / 4;
    const std::size_t size = block_bytes(format.codec);
    const std::uint8_t* p = data.data();
    for (std::uint32_t by = 0; by < blocks_down; ++by) {
        for (std::uint32_t bx = 0; bx < blocks_across; ++bx, p += size) {
            const Block block = decode_block(p, format);
            // Blocks on the right and bottom edges may reach past the picture.
            const std::uint32_t w = std::min(4u, picture.width() - bx * 4);
            const std::uint32_t h = std::min(4u, picture.height() - by * 4);
            for (std::uint32_t y = 0; y < h; ++y) {
                std::uint8_t* out = picture.mutable_row<std::uint8_t>(by * 4 + y) + static_cast<std::size_t>(bx) * 16;
                for (std::uint32_t x = 0; x < w; ++x, out += 4) {
                    const Texel& texel = block[y * 4 + x];
                    std::copy(texel.begin(), texel.end(), out);
                }
            }
        }
    }
}

}  // namespace

Picture decode_dds(FileBytes file) {
    ByteReader in(file);
    const auto magic = in.take(4);
    if (magic[0] != 'D' || magic[1] != 'D' || magic[2] != 'S' || magic[3] != ' ') throw DecodeError("not a DDS file");
    if (in.u32le() != HEADER_SIZE) throw DecodeError("DDS header size is not valid");
    in.skip(4);  // flags
    // The header stores the height before the width.
    const std::uint32_t height = in.u32le();
    const std::uint32_t width = in.u32le();
    if (width == 0 || height == 0) throw DecodeError("DDS texture has no pixels");
    checked_picture_bytes(width, height, RGBA8);

    const Format format = read_format(in);
    // read_format leaves the reader at a place that depends on the format, so the start of the
    // pixels is set absolutely.
    in.seek(format.data_offset);
    std::uint64_t data_bytes = 0;
    if (format.codec == Codec::Masks) {
        data_bytes = std::uint64_t{width} * height * format.pixel_bytes;
    } else {
        // Whole blocks are counted, so a 5 × 5 BC1 texture needs 2 × 2 × 8 = 32 bytes.
        data_bytes = (std::uint64_t{width} + 3) / 4 * ((std::uint64_t{height} + 3) / 4) * block_bytes(format.codec);
    }
    if (data_bytes > in.remaining()) throw DecodeError("file is truncated");
    // Whatever follows the top level, such as smaller mip levels, is left unread.
    const auto data = in.take(data_bytes);

    // The memory need not be cleared: both loops write all four channels of every pixel.
    Picture picture = Picture::allocate(width, height, RGBA8);
    if (format.codec == Codec::Masks) {
        decode_uncompressed(data, format, picture);
    } else {
        decode_blocks(data, format, picture);
    }
    return picture;
}

}  // namespace quantara
