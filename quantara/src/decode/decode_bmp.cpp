// BMP files and the device-independent bitmaps inside them (also used by icons).
//
// A BMP file is a 14-byte file header ("BM", file size, pixel data offset), an info header whose
// first field is its own size, optional colour masks, a palette, and the pixel rows. Info headers:
// 12 bytes (the oldest form: 16-bit sizes, 3-byte palette entries), 16 to 64 bytes (the later
// two-dimensional form with 4-byte entries; missing fields count as 0), and 40, 52, 56, 108 and 124
// bytes (each adds fields to the one before: colour masks at 52, an alpha mask at 56, colour space
// and profile data after that, which are not needed for the samples).
//
// Rows are stored from the bottom up unless the height is negative, each padded to 4 bytes.
// Palette pictures (1, 2, 4, 8 bits) come out as RGB8; an index past the palette reads as black.
// 16, 24 and 32-bit pixels are split by colour masks (given, or the defaults 5-5-5 and 8-8-8),
// each field scaled to 8 bits; a picture with an alpha mask comes out as RGBA8, unless every one
// of its alpha values is 0, which writers use for "no alpha" (then it is opaque). Run-length
// compressed pictures come out as RGBA8 with the pixels that the runs skip left transparent.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "bmp_dib.hpp"
#include "byte_reader.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

enum class Compression : std::uint8_t { Rgb, Rle8, Rle4, Bitfields };

// One colour field of a 16, 24 or 32-bit pixel.
struct ChannelMask {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;

    static ChannelMask from(std::uint32_t mask) {
        ChannelMask channel;
        if (mask == 0) return channel;
        channel.mask = mask;
        channel.shift = static_cast<unsigned>(std::countr_zero(mask));
        channel.bits = static_cast<unsigned>(std::popcount(mask));
        const std::uint64_t field = (std::uint64_t{1} << channel.bits) - 1;
        if ((mask >> channel.shift) != field) throw DecodeError("BMP colour mask is not one run of bits");
        return channel;
    }

    // The field of `pixel`, scaled to 0..255; 0 when there is no field.
    std::uint8_t sample(std::uint32_t pixel) const noexcept {
        if (bits == 0) return 0;
        const std::uint64_t value = (pixel & mask) >> shift;
        if (bits == 8) return static_cast<std::uint8_t>(value);
        const std::uint64_t top = (std::uint64_t{1} << bits) - 1;
        return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
    }
};

using Rgba = std::array<std::uint8_t, 4>;

// What an info header says, checked.
struct DibInfo {
    std::uint32_t header_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // the height as stored (for icons: both bitmaps)
    bool top_down = false;
    unsigned bit_count = 0;
    Compression compression = Compression::Rgb;
    std::uint32_t colours_used = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    bool core = false;                     // 12-byte header: 3-byte palette entries
    std::size_t palette_start = 0;         // offset just past the header and any masks

    std::size_t palette_entry_size() const noexcept { return core ? 3 : 4; }
    bool indexed() const noexcept { return bit_count <= 8; }
};

bool is_windows_header_size(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Reads the info header at the reader's position (and the masks that follow a 40 or 52-byte
// header), leaving the reader at the palette.
DibInfo read_info_header(ByteReader& reader) {
    DibInfo info;
    info.header_size = reader.u32le();
    const std::uint32_t size = info.header_size;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t compression = 0;
    bool os2 = false;
    if (size == 12) {
        info.core = true;
        width = reader.u16le();
        height = reader.u16le();
        reader.skip(2);  // planes
        info.bit_count = reader.u16le();
    } else if (is_windows_header_size(size) || (size >= 16 && size <= 64)) {
        os2 = !is_windows_header_size(size);
        // The fields are read from a copy padded with zeros, since the shorter two-dimensional
        // headers stop after any field.
        std::array<std::uint8_t, 124> fields{};
        const auto stored = reader.take(size - 4);
        std::memcpy(fields.data(), stored.data(), stored.size());
        ByteReader header(fields);
        width = header.i32le();
        height = header.i32le();
        header.skip(2);  // planes: some writers get it wrong, and nothing depends on it
        info.bit_count = header.u16le();
        compression = header.u32le();
        header.skip(12);  // image size, pixels per metre
        info.colours_used = header.u32le();
        header.skip(4);  // important colours
        for (auto& mask : info.masks) mask = header.u32le();
    } else {
        throw DecodeError("BMP info header of " + std::to_string(size) + " bytes is not a known kind");
    }

    // Masks come from the header only when it has room for them and they are asked for.
    const std::size_t masks_in_header = size >= 56 && !os2 ? 4 : size >= 52 && !os2 ? 3 : 0;
    std::size_t masks_wanted = 0;
    switch (compression) {
        case 0: info.compression = Compression::Rgb; break;
        case 1: info.compression = Compression::Rle8; break;
        case 2: info.compression = Compression::Rle4; break;
        case 3:
            if (os2) throw DecodeError("BMP with Huffman 1D compression is not supported");
            info.compression = Compression::Bitfields;
            masks_wanted = 3;
            break;
        case 4:
            if (os2) throw DecodeError("BMP with 24-bit run-length compression is not supported");
            throw DecodeError("BMP with an embedded JPEG picture is not supported");
        case 5: throw DecodeError("BMP with an embedded PNG picture is not supported");
        case 6:
            if (os2) throw DecodeError("BMP compression 6 is not valid");
            info.compression = Compression::Bitfields;
            masks_wanted = 4;
            break;
        case 11: case 12: case 13: throw DecodeError("CMYK BMP pictures are not supported");
        default: throw DecodeError("BMP compression " + std::to_string(compression) + " is not valid");
    }

    switch (info.bit_count) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
        case 64: throw DecodeError("64-bit BMP pictures are not supported");
        default: throw DecodeError("BMP with " + std::to_string(info.bit_count) + " bits per pixel is not valid");
    }

    if ((info.compression == Compression::Rle8 && info.bit_count != 8) ||
        (info.compression == Compression::Rle4 && info.bit_count != 4)) {
        throw DecodeError("BMP run-length compression does not match " + std::to_string(info.bit_count) +
                          " bits per pixel");
    }
    if (info.compression == Compression::Bitfields && info.bit_count < 16) {
        throw DecodeError("BMP colour masks need 16, 24 or 32 bits per pixel");
    }

    if (info.compression == Compression::Bitfields) {
        // Masks beyond the header's own follow it; a mask the header has but the file does not ask
        // for (alpha, with three masks) is still the picture's alpha in the 56-byte and later headers.
        for (std::size_t i = masks_in_header; i < masks_wanted; ++i) info.masks[i] = reader.u32le();
        for (std::size_t i = std::max(masks_in_header, masks_wanted); i < 4; ++i) info.masks[i] = 0;
    } else if (info.bit_count >= 16) {
        const std::uint32_t alpha = masks_in_header == 4 && info.bit_count == 32 ? info.masks[3] : 0;
        if (info.bit_count == 16) {
            info.masks = {0x7C00, 0x03E0, 0x001F, 0};
        } else {
            info.masks = {0xFF0000, 0x00FF00, 0x0000FF, alpha};
        }
    }

    if (width <= 0) throw DecodeError("BMP width " + std::to_string(width) + " is not valid");
    if (height == 0) throw DecodeError("BMP height is 0");
    if (height < 0) {
        if (height == INT32_MIN) throw DecodeError("BMP height is not valid");
        if (info.compression == Compression::Rle8 || info.compression == Compression::Rle4) {
            throw DecodeError("run-length compressed BMP cannot be stored top-down");
        }
        info.top_down = true;
        height = -height;
    }
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height);
    info.palette_start = reader.position();
    return info;
}

// The palette: up to 2^bits entries of those declared, as many as lie in `[start, limit)`;
// the entries past it are opaque black, as are indices past any palette.
struct Palette {
    std::array<Rgba, 256> colours;
    std::size_t declared = 0;  // entries the header declares, for where the pixels start
};

Palette read_palette(FileBytes file, const DibInfo& info, std::uint64_t limit) {
    Palette palette;
    palette.colours.fill(Rgba{0, 0, 0, 255});
    if (!info.indexed()) return palette;
    const std::size_t full = std::size_t{1} << info.bit_count;
    palette.declared = info.colours_used != 0 && !info.core ? info.colours_used : full;
    const std::size_t entry = info.palette_entry_size();
    // A count that the header states must fit in the file; the implied full count need not.
    const bool stated = info.colours_used != 0 && !info.core;
    if (stated && static_cast<std::uint64_t>(palette.declared) * entry > file.size() - info.palette_start) {
        throw DecodeError("BMP palette of " + std::to_string(palette.declared) + " colours is larger than the file");
    }
    const std::uint64_t room = limit > info.palette_start ? (limit - info.palette_start) / entry : 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>({palette.declared, full, room}));
    const std::uint8_t* bytes = file.data() + info.palette_start;
    for (std::size_t i = 0; i < count; ++i) {
        palette.colours[i] = Rgba{bytes[i * entry + 2], bytes[i * entry + 1], bytes[i * entry], 255};
    }
    return palette;
}

// Turns stored rows into RGBA pixels.
class RowDecoder {
public:
    RowDecoder(const DibInfo& info, const Palette& palette)
        : palette_(palette), bit_count_(info.bit_count) {
        for (std::size_t i = 0; i < 4; ++i) channels_[i] = ChannelMask::from(info.masks[i]);
    }

    bool has_alpha() const noexcept { return channels_[3].bits != 0; }

    // Stored bytes of one row, before its padding, and with it.
    static std::uint64_t row_bytes(std::uint32_t width, unsigned bit_count) {
        return (std::uint64_t{width} * bit_count + 7) / 8;
    }
    static std::uint64_t row_stride(std::uint32_t width, unsigned bit_count) {
        return (std::uint64_t{width} * bit_count + 31) / 32 * 4;
    }

    // Writes pixels `first` to `first + count - 1` of the row at `source` as RGBA to `out`;
    // returns whether any of their alpha values was not 0.
    bool decode(const std::uint8_t* source, std::uint32_t first, std::uint32_t count, std::uint8_t* out) const noexcept {
        const std::uint32_t end = first + count;
        if (bit_count_ <= 8) {
            const unsigned per_byte = 8 / bit_count_;
            const unsigned index_mask = (1u << bit_count_) - 1;
            for (std::uint32_t x = first; x < end; ++x, out += 4) {
                const unsigned shift = 8 - bit_count_ * (x % per_byte + 1);
                const unsigned index = (static_cast<unsigned>(source[x / per_byte]) >> shift) & index_mask;
                std::memcpy(out, palette_.colours[index].data(), 4);
            }
            return true;
        }
        const std::size_t step = bit_count_ / 8;
        bool any_alpha = false;
        for (std::uint32_t x = first; x < end; ++x, out += 4) {
            const std::uint8_t* p = source + x * step;
            std::uint32_t pixel = 0;
            for (std::size_t b = 0; b < step; ++b) pixel |= static_cast<std::uint32_t>(p[b]) << (8 * b);
            out[0] = channels_[0].sample(pixel);
            out[1] = channels_[1].sample(pixel);
            out[2] = channels_[2].sample(pixel);
            out[3] = channels_[3].bits != 0 ? channels_[3].sample(pixel) : 255;
            any_alpha = any_alpha || out[3] != 0;
        }
        return any_alpha;
    }

private:
    const Palette& palette_;
    unsigned bit_count_;
    std::array<ChannelMask, 4> channels_;
};

void check_pixel_data(std::uint64_t available, std::uint32_t width, std::uint32_t height, unsigned bit_count) {
    const std::uint64_t stride = RowDecoder::row_stride(width, bit_count);
    const std::uint64_t needed = stride * (height - 1) + RowDecoder::row_bytes(width, bit_count);
    if (needed > available) throw DecodeError("BMP pixel data is truncated");
}

// The uncompressed rows at `pixels` into a new picture of `layout` (RGB8 or RGBA8); `alpha_seen`
// tells whether any alpha value was not 0.
Picture decode_rows(const std::uint8_t* pixels, const DibInfo& info, std::uint32_t height, const RowDecoder& rows,
                    Layout layout, bool& alpha_seen) {
    const std::uint64_t stride = RowDecoder::row_stride(info.width, info.bit_count);
    Picture picture = Picture::allocate(info.width, height, layout);
    // RGB rows go through a small RGBA buffer, a piece at a time.
    constexpr std::uint32_t piece = 1024;
    std::array<std::uint8_t, piece * 4> rgba;
    alpha_seen = false;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t stored_row = info.top_down ? y : height - 1 - y;
        const std::uint8_t* source = pixels + stored_row * stride;
        std::uint8_t* out = picture.mutable_row<std::uint8_t>(y);
        if (layout == RGBA8) {
            alpha_seen = rows.decode(source, 0, info.width, out) || alpha_seen;
            continue;
        }
        for (std::uint32_t first = 0; first < info.width; first += piece) {
            const std::uint32_t count = std::min(piece, info.width - first);
            rows.decode(source, first, count, rgba.data());
            for (std::uint32_t i = 0; i < count; ++i) {
                std::memcpy(out + (std::size_t{first} + i) * 3, &rgba[std::size_t{i} * 4], 3);
            }
        }
    }
    return picture;
}

void make_opaque(Picture& picture) {
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < picture.width(); ++x) row[std::size_t{x} * 4 + 3] = 255;
    }
}

// Run-length compressed indices from `data`. Runs past the end of a row are cut off; the pixels
// that no run reaches stay transparent. Data that ends without the end-of-bitmap code ends the
// picture there.
Picture decode_rle(FileBytes data, const DibInfo& info, const Palette& palette) {
    const bool four_bit = info.compression == Compression::Rle4;
    const std::uint32_t width = info.width;
    const std::uint32_t height = info.height;
    Picture picture = Picture::zeroed(width, height, RGBA8);
    std::uint64_t x = 0;
    std::uint64_t y = 0;  // from the bottom
    auto put = [&](unsigned index) {
        if (x < width) {
            std::uint8_t* row = picture.mutable_row<std::uint8_t>(static_cast<std::uint32_t>(height - 1 - y));
            std::memcpy(row + x * 4, palette.colours[index].data(), 4);
        }
        ++x;
    };
    ByteReader reader(data);
    while (reader.remaining() >= 2 && y < height) {
        const unsigned count = reader.u8();
        const unsigned value = reader.u8();
        if (count != 0) {
            for (unsigned i = 0; i < count && x < width; ++i) {
                put(four_bit ? (i % 2 == 0 ? value >> 4 : value & 0x0Fu) : value);
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (reader.remaining() < 2) break;
            x += reader.u8();
            y += reader.u8();
        } else {  // `value` literal indices, padded to an even number of bytes
            const std::uint64_t bytes = four_bit ? (value + 1) / 2 : value;
            const auto literal = reader.take(std::min<std::uint64_t>(bytes, reader.remaining()));
            for (unsigned i = 0; i < value && x < width; ++i) {
                const std::size_t at = four_bit ? i / 2 : i;
                if (at >= literal.size()) break;
                const unsigned byte = literal[at];
                put(four_bit ? (i % 2 == 0 ? byte >> 4 : byte & 0x0Fu) : byte);
            }
            if (bytes % 2 == 1 && !reader.at_end()) reader.skip(1);
        }
    }
    return picture;
}

}  // namespace

Picture decode_bmp(FileBytes file) {
    ByteReader reader(file);
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') throw DecodeError("not a BMP file");
    reader.skip(10);
    const std::uint32_t pixel_offset = reader.u32le();
    const DibInfo info = read_info_header(reader);

    const bool compressed = info.compression == Compression::Rle8 || info.compression == Compression::Rle4;
    const bool has_alpha = info.bit_count >= 16 && info.masks[3] != 0;
    const Layout layout = compressed || has_alpha ? RGBA8 : RGB8;
    checked_picture_bytes(info.width, info.height, layout);

    if (pixel_offset < info.palette_start || pixel_offset > file.size()) {
        throw DecodeError("BMP pixel data offset " + std::to_string(pixel_offset) + " is not valid");
    }
    const Palette palette = read_palette(file, info, pixel_offset);
    const FileBytes pixels = file.subspan(pixel_offset);
    if (compressed) return decode_rle(pixels, info, palette);

    check_pixel_data(pixels.size(), info.width, info.height, info.bit_count);
    const RowDecoder rows(info, palette);
    bool alpha_seen = false;
    Picture picture = decode_rows(pixels.data(), info, info.height, rows, layout, alpha_seen);
    if (has_alpha && !alpha_seen) make_opaque(picture);
    return picture;
}

Picture decode_icon_bitmap(FileBytes entry) {
    ByteReader reader(entry);
    DibInfo info = read_info_header(reader);
    if (info.compression != Compression::Rgb && info.compression != Compression::Bitfields) {
        throw DecodeError("compressed icon bitmaps are not supported");
    }
    const std::uint32_t height = info.height / 2;
    if (height == 0) throw DecodeError("icon bitmap height is 0");
    // A 32-bit icon keeps its alpha in the fourth byte, whatever the header says.
    if (info.bit_count == 32 && info.compression == Compression::Rgb) info.masks[3] = 0xFF000000;
    checked_picture_bytes(info.width, height, RGBA8);

    const Palette palette = read_palette(entry, info, entry.size());
    const std::size_t palette_entries = info.indexed() ? palette.declared : info.colours_used;
    const std::uint64_t pixel_offset =
        info.palette_start + static_cast<std::uint64_t>(palette_entries) * info.palette_entry_size();
    if (pixel_offset > entry.size()) throw DecodeError("icon bitmap is truncated");
    const FileBytes pixels = entry.subspan(static_cast<std::size_t>(pixel_offset));
    check_pixel_data(pixels.size(), info.width, height, info.bit_count);

    const RowDecoder rows(info, palette);
    bool alpha_seen = false;
    Picture picture = decode_rows(pixels.data(), info, height, rows, RGBA8, alpha_seen);
    if (rows.has_alpha() && alpha_seen) return picture;

    // The AND mask: 1-bit rows after the colour rows; a set bit is a transparent pixel. Without a
    // whole mask, the picture stays opaque.
    make_opaque(picture);
    const std::uint64_t colour_bytes = RowDecoder::row_stride(info.width, info.bit_count) * height;
    const std::uint64_t mask_stride = RowDecoder::row_stride(info.width, 1);
    if (colour_bytes > pixels.size() || pixels.size() - colour_bytes < mask_stride * height) return picture;
    const std::uint8_t* mask = pixels.data() + colour_bytes;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t stored_row = info.top_down ? y : height - 1 - y;
        const std::uint8_t* bits = mask + stored_row * mask_stride;
        std::uint8_t* out = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < info.width; ++x) {
            if ((bits[x / 8] >> (7 - x % 8)) & 1) out[std::size_t{x} * 4 + 3] = 0;
        }
    }
    return picture;
}

}  // namespace quantara
