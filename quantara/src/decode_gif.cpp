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

// Pixel data that ends early leaves the rest of the frame undrawn, as common decoders do; a defect
// inside the data refuses the file.
bool is_early_end(int error) { return error == D_GIF_ERR_EOF_TOO_SOON || error == D_GIF_ERR_READ_FAILED; }

void draw_frame(GifFileType& gif, int transparent, Picture& canvas) {
    const GifImageDesc& frame = gif.Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0) throw DecodeError("GIF frame is not valid");
    const auto left = static_cast<std::uint32_t>(frame.Left);
    const auto top = static_cast<std::uint32_t>(frame.Top);
    const auto width = static_cast<std::uint32_t>(frame.Width);
    const auto height = static_cast<std::uint32_t>(frame.Height);
    if (width == 0 || height == 0) return;
    check_decode_memory(std::uint64_t{width} * height * 4, "GIF frame");

    const auto palette = make_palette(gif, transparent);
    std::vector<GifPixelType> line(width);
    for (const std::uint32_t row : row_order(height, frame.Interlace)) {
        // Without interlacing, rows below the screen are not needed.
        if (!frame.Interlace && top + row >= canvas.height()) break;
        if (DGifGetLine(&gif, line.data(), static_cast<int>(width)) == GIF_ERROR) {
            if (is_early_end(gif.Error)) return;
            fail(gif.Error);
        }
        const std::uint32_t y = top + row;
        if (y >= canvas.height() || left >= canvas.width()) continue;
        // Parts of a frame outside the logical screen are cut off.
        const std::uint32_t visible = std::min(width, canvas.width() - left);
        std::uint8_t* out = canvas.mutable_row<std::uint8_t>(y) + static_cast<std::size_t>(left) * 4;
        for (std::uint32_t x = 0; x < visible; ++x, out += 4) {
            const Colour& colour = palette[line[x]];
            if (colour[3] != 0) std::copy(colour.begin(), colour.end(), out);
        }
    }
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
                if (DGifGetImageDesc(gif.get()) == GIF_ERROR) fail(gif->Error);
                Picture canvas = Picture::zeroed(width, height, RGBA8);
                draw_frame(*gif, transparent, canvas);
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
