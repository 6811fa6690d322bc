// GIF through giflib: the first frame, drawn on a transparent canvas of the logical screen's size.
// Records are walked one by one up to that frame, so the rest of an animation is never read.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoders.hpp"

namespace quantara {
namespace {

struct Source {
    FileBytes bytes;
    std::size_t position = 0;
};

// giflib's read callback over the file's bytes; a short count at the end is a read failure to giflib.
int read_source(GifFileType* gif, GifByteType* buffer, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    if (count <= 0) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(count), source->bytes.size() - source->position);
    if (n != 0) std::memcpy(buffer, source->bytes.data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const noexcept {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void fail(int error) {
    const char* text = GifErrorString(error);
    throw DecodeError(std::string("GIF: ") + (text != nullptr ? text : "error " + std::to_string(error)));
}

// The graphic control extension's transparent colour index, or -1 when it sets none.
int transparent_index(const GifByteType* block) {
    if (block == nullptr || block[0] < 4) return -1;
    return (block[1] & 0x01) != 0 ? block[4] : -1;
}

using Colour = std::array<std::uint8_t, 4>;

// The frame's palette: its local colour map, else the global one, else grey levels. Indices past
// the map's end draw opaque black; the transparent index draws nothing.
std::array<Colour, 256> make_palette(const GifFileType& gif, int transparent) {
    std::array<Colour, 256> palette{};
    const ColorMapObject* map = gif.Image.ColorMap != nullptr ? gif.Image.ColorMap : gif.SColorMap;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (map == nullptr) {
            const auto grey = static_cast<std::uint8_t>(i);
            palette[i] = {grey, grey, grey, 255};
        } else if (static_cast<int>(i) < map->ColorCount) {
            const GifColorType& c = map->Colors[i];
            palette[i] = {c.Red, c.Green, c.Blue, 255};
        } else {
            palette[i] = {0, 0, 0, 255};
        }
    }
    if (transparent >= 0) palette[static_cast<std::size_t>(transparent)] = {0, 0, 0, 0};
    return palette;
}

// Rows of the frame in the order they are stored: in four passes when interlaced.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
    std::vector<std::uint32_t> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr std::uint32_t START[4] = {0, 4, 2, 1};
    constexpr std::uint32_t STEP[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = START[pass]; y < height; y += STEP[pass]) rows.push_back(y);
    }
    return rows;
}

// Where the frame lands on the canvas (`area`); parts outside the logical screen are cut off.
struct Placement {
    Window area;
    bool interlaced = false;
};

// Draws the first `decoded` pixels of the frame's row `row` (all of them by default).
template <class Index>
void draw_row(const Placement& frame, const std::array<Colour, 256>& palette, std::uint32_t row, const Index* indices,
              Picture& canvas, std::uint32_t decoded = UINT32_MAX) {
    const std::uint32_t y = frame.area.y + row;
    if (y >= canvas.height() || frame.area.x >= canvas.width()) return;
    const std::uint32_t visible = std::min({frame.area.width, canvas.width() - frame.area.x, decoded});
    std::uint8_t* out = canvas.mutable_row<std::uint8_t>(y) + static_cast<std::size_t>(frame.area.x) * 4;
    for (std::uint32_t x = 0; x < visible; ++x, out += 4) {
        // Codes of more than 8 bits can name indices past any colour table: black.
        static constexpr Colour PAST_TABLE{0, 0, 0, 255};
        const Colour& colour = indices[x] < palette.size() ? palette[indices[x]] : PAST_TABLE;
        if (colour[3] != 0) std::copy(colour.begin(), colour.end(), out);
    }
}

// Pixel data that ends early (the file, or an end code before the last pixel) draws every pixel
// decoded up to there, the last row's too, and leaves the rest of the frame transparent, as web
// browsers show a GIF cut short. giflib reads whole data sub-blocks and says nothing of a row
// it did not finish, so the frame's data is then decoded again by draw_lzw below, which uses
// every byte there is. A defect inside the data refuses the file.
bool is_early_end(int error) { return error == D_GIF_ERR_EOF_TOO_SOON || error == D_GIF_ERR_READ_FAILED; }

void draw_lzw(FileBytes file, std::size_t position, unsigned min_code_size, const Placement& frame,
              const std::array<Colour, 256>& palette, Picture& canvas);

// `data` is the offset of the frame's first data sub-block, after the minimum code size.
void draw_with_giflib(GifFileType& gif, FileBytes file, std::size_t data, const Placement& frame,
                      const std::array<Colour, 256>& palette, Picture& canvas) {
    std::vector<GifPixelType> line(frame.area.width);
    for (const std::uint32_t row : row_order(frame.area.height, frame.interlaced)) {
        // Without interlacing, rows below the screen are not needed.
        if (!frame.interlaced && frame.area.y + row >= canvas.height()) break;
        if (DGifGetLine(&gif, line.data(), static_cast<int>(frame.area.width)) == GIF_ERROR) {
            if (!is_early_end(gif.Error)) fail(gif.Error);
            // The rows giflib drew come out the same again. giflib also takes a first code after a
            // clear code that is not a colour (as a colour); where draw_lzw refuses one, the rows
            // drawn up to it stay, and the file is not refused for what giflib accepted.
            const unsigned min_code_size = file[data - 1];
            if (min_code_size >= 1) {
                try {
                    draw_lzw(file, data, min_code_size, frame, palette, canvas);
                } catch (const DecodeError&) {
                    // As said: what was drawn stays.
                }
            }
            return;
        }
        draw_row(frame, palette, row, line.data(), canvas);
    }
}

// giflib refuses a minimum code size above 8, which the format allows (codes of up to 12 bits)
// and common decoders read. Such pixel data is decoded here, from `position`, the first data
// sub-block; so is the data that giflib found ending early.
void draw_lzw(FileBytes file, std::size_t position, unsigned min_code_size, const Placement& frame,
              const std::array<Colour, 256>& palette, Picture& canvas) {
    constexpr unsigned MAX_BITS = 12;
    constexpr std::size_t TABLE_SIZE = std::size_t{1} << MAX_BITS;
    const unsigned clear_code = 1u << min_code_size;
    const unsigned end_code = clear_code + 1;
    std::vector<std::uint16_t> prefix(TABLE_SIZE);
    std::vector<std::uint16_t> suffix(TABLE_SIZE);
    std::vector<std::uint16_t> first(TABLE_SIZE);
    std::vector<std::uint16_t> string(TABLE_SIZE);
    for (unsigned code = 0; code < clear_code; ++code) {
        suffix[code] = static_cast<std::uint16_t>(code);
        first[code] = static_cast<std::uint16_t>(code);
    }

    const std::vector<std::uint32_t> rows = row_order(frame.area.height, frame.interlaced);
    std::vector<std::uint16_t> line(frame.area.width);
    std::size_t row_index = 0;
    std::uint32_t x = 0;
    auto emit = [&](std::uint16_t index) {
        line[x++] = index;
        if (x == frame.area.width) {
            draw_row(frame, palette, rows[row_index++], line.data(), canvas);
            x = 0;
        }
    };
    // At an early end, the row begun.
    auto draw_begun_row = [&] {
        if (x != 0) draw_row(frame, palette, rows[row_index], line.data(), canvas, x);
    };

    std::size_t block_left = 0;
    std::uint32_t bits = 0;
    unsigned bit_count = 0;
    unsigned width = min_code_size + 1;
    unsigned next = clear_code + 2;
    int previous = -1;
    while (row_index < rows.size()) {
        while (bit_count < width) {
            if (block_left == 0) {
                if (position >= file.size() || file[position] == 0) return draw_begun_row();
                block_left = file[position++];
            }
            if (position >= file.size()) return draw_begun_row();
            bits |= static_cast<std::uint32_t>(file[position++]) << bit_count;
            bit_count += 8;
            --block_left;
        }
        const unsigned code = bits & ((1u << width) - 1);
        bits >>= width;
        bit_count -= width;
        if (code == clear_code) {
            width = min_code_size + 1;
            next = clear_code + 2;
            previous = -1;
            continue;
        }
        if (code == end_code) return draw_begun_row();
        if (code > next || (code == next && previous < 0) || (previous < 0 && code >= clear_code)) {
            throw DecodeError("GIF pixel data holds an invalid code");
        }
        if (previous >= 0 && next < TABLE_SIZE) {
            const auto p = static_cast<std::size_t>(previous);
            prefix[next] = static_cast<std::uint16_t>(previous);
            suffix[next] = code == next ? first[p] : first[code];
            first[next] = first[p];
            ++next;
            if (next == (1u << width) && width < MAX_BITS) ++width;
        }
        // Spell the string of `code` backwards, then emit it forwards.
        std::size_t length = 0;
        for (unsigned c = code;; c = prefix[c]) {
            string[length++] = suffix[c];
            if (c < clear_code) break;
        }
        while (length > 0 && row_index < rows.size()) emit(string[--length]);
        previous = static_cast<int>(code);
    }
}

// The frame's place from its descriptor, its size checked.
Placement place_frame(const GifImageDesc& desc) {
    if (desc.Left < 0 || desc.Top < 0 || desc.Width < 0 || desc.Height < 0) throw DecodeError("GIF frame is not valid");
    const Placement frame{{static_cast<std::uint32_t>(desc.Left), static_cast<std::uint32_t>(desc.Top),
                           static_cast<std::uint32_t>(desc.Width), static_cast<std::uint32_t>(desc.Height)},
                          desc.Interlace};
    check_decode_memory(std::uint64_t{frame.area.width} * frame.area.height * 4, "GIF frame");
    return frame;
}

// When giflib stopped right after the minimum code size byte because it is 9 to 11, that size;
// else 0. `descriptor` is the offset just past the image separator, `position` where reading stopped.
unsigned wide_code_size(FileBytes file, std::size_t descriptor, std::size_t position) {
    if (descriptor + 9 > file.size()) return 0;
    const std::uint8_t flags = file[descriptor + 8];
    const std::size_t code_size_at = descriptor + 9 + ((flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0);
    if (position != code_size_at + 1) return 0;
    const unsigned size = file[code_size_at];
    return size >= 9 && size <= 11 ? size : 0;
}

}  // namespace

Picture decode_gif(FileBytes file) {
    Source source{file};
    int error = 0;
    GifHandle gif(DGifOpen(&source, read_source, &error));
    if (!gif) fail(error);
    if (gif->SWidth <= 0 || gif->SHeight <= 0) throw DecodeError("GIF logical screen has no pixels");
    const auto width = static_cast<std::uint32_t>(gif->SWidth);
    const auto height = static_cast<std::uint32_t>(gif->SHeight);
    checked_picture_bytes(width, height, RGBA8);

    int transparent = -1;
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) fail(gif->Error);
        switch (type) {
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) fail(gif->Error);
                // A graphic control extension applies to the image that follows it.
                if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparent_index(block);
                while (block != nullptr) {
                    if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) fail(gif->Error);
                }
                break;
            }
            case IMAGE_DESC_RECORD_TYPE: {
                const std::size_t descriptor = source.position;
                const bool described = DGifGetImageDesc(gif.get()) != GIF_ERROR;
                const unsigned wide = described ? 0 : wide_code_size(file, descriptor, source.position);
                if (!described && (gif->Error != D_GIF_ERR_READ_FAILED || wide == 0)) fail(gif->Error);
                const Placement frame = place_frame(gif->Image);
                const auto palette = make_palette(*gif, transparent);
                Picture canvas = Picture::zeroed(width, height, RGBA8);
                if (frame.area.width != 0 && frame.area.height != 0) {
                    if (described) {
                        draw_with_giflib(*gif, file, source.position, frame, palette, canvas);
                    } else {
                        draw_lzw(file, source.position, wide, frame, palette, canvas);
                    }
                }
                return canvas;
            }
            case TERMINATE_RECORD_TYPE:
                throw DecodeError("GIF file holds no picture");
            default:
                throw DecodeError("GIF file has an unknown record");
        }
    }
}

}  // namespace quantara
