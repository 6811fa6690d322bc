// OpenEXR through the OpenEXR library, read from memory on the calling thread only: the data
// window of the first part (level 0 of a tiled file) as RGB or RGBA 32-bit floats. Channels
// missing from the file read as 0 (alpha: present only when the file has it); a luminance-only
// file gives R = G = B = Y, and a luminance/chroma file is turned into RGB by the library. OpenEXR
// colour is always premultiplied by alpha: where there is an A channel, colour is divided by it.
#include <ImathBox.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfRgba.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
#include <Iex.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "byte_reader.hpp"
#include "decode_alpha.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

// The file's bytes as an OpenEXR input stream.
class MemoryStream final : public Imf::IStream {
public:
    explicit MemoryStream(FileBytes bytes) : Imf::IStream("input"), bytes_(bytes) {}

    bool read(char c[], int n) override {
        if (n < 0 || static_cast<std::uint64_t>(n) > remaining()) throw Iex::InputExc("file is truncated");
        std::memcpy(c, bytes_.data() + position_, static_cast<std::size_t>(n));
        position_ += static_cast<std::uint64_t>(n);
        return position_ < bytes_.size();
    }
    std::uint64_t tellg() override { return position_; }
    void seekg(std::uint64_t position) override { position_ = position; }

private:
    std::uint64_t remaining() const noexcept { return position_ >= bytes_.size() ? 0 : bytes_.size() - position_; }

    FileBytes bytes_;
    std::uint64_t position_ = 0;
};

// What the decoder checks in every header before the library sees the file, so that the library
// never sizes its tables or buffers from values the file cannot back.
struct HeaderFacts {
    bool has_data_window = false;
    std::int64_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    bool tiled = false;
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    std::uint8_t compression = 3;  // ZIP, the library's default for a header without one
    std::uint64_t pixel_bytes = 0;  // all channels of one pixel
    std::uint64_t line_bytes = 0;   // the widest scan line, subsampled channels counted as stored
    std::int64_t chunk_count = -1;  // the part's own count of chunks, where the header has one
    std::uint8_t level_mode = 0;    // of tiles: one level, mipmap or ripmap
    bool round_up = false;          // of tiles: level sizes rounded up rather than down
    bool alpha = false;
    bool colour = false;  // an R, G or B channel
    bool chroma = false;  // an RY or BY channel; without colour, the file is read through the RGBA interface
};

constexpr std::uint32_t TILED_FLAG = 0x200;
constexpr std::uint32_t LONG_NAMES_FLAG = 0x400;
constexpr std::uint32_t DEEP_FLAG = 0x800;
constexpr std::uint32_t MULTI_PART_FLAG = 0x1000;

// Scan lines per chunk for none, RLE, ZIPS, ZIP, PIZ, PXR24, B44, B44A, DWAA, DWAB.
constexpr std::uint16_t LINES_PER_CHUNK[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
// How many times its stored size a chunk can at most unpack to, with room to spare (deflate
// reaches about 1032, RLE 64, B44 under 11); 0 where no bound is known (PIZ and DWA).
constexpr std::uint32_t MOST_UNPACKED_PER_BYTE[] = {1, 128, 2048, 2048, 0, 2048, 16, 16, 0, 0};

// The library reads an attribute of one of these types as this many bytes, whatever size the
// file declares for it: a different size would put the library and this check out of step.
struct FixedSize {
    std::string_view type;
    std::uint32_t bytes;
};
constexpr FixedSize FIXED_SIZES[] = {
    {"box2i", 16},   {"box2f", 16},   {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
    {"double", 8},   {"envmap", 1},   {"float", 4},           {"int", 4},         {"keycode", 28},
    {"lineOrder", 1}, {"m33f", 36},   {"m33d", 72},           {"m44f", 64},       {"m44d", 128},
    {"rational", 8}, {"tiledesc", 9}, {"timecode", 8},        {"v2i", 8},         {"v2f", 8},
    {"v2d", 16},     {"v3i", 12},     {"v3f", 12},            {"v3d", 24},
};

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

std::string read_name(ByteReader& reader, std::size_t longest) {
    std::string name;
    for (std::uint8_t c = reader.u8(); c != 0; c = reader.u8()) {
        if (name.size() == longest) throw DecodeError("OpenEXR header has an overlong name");
        name.push_back(static_cast<char>(c));
    }
    return name;
}

void read_channel_list(ByteReader& reader, HeaderFacts& facts, std::uint64_t width) {
    for (;;) {
        const std::string name = read_name(reader, 255);
        if (name.empty()) break;
        const std::uint32_t type = reader.u32le();
        reader.skip(4);  // linear flag, reserved
        const std::int32_t x_sampling = reader.i32le();
        const std::int32_t y_sampling = reader.i32le();
        if (type > 2 || x_sampling < 1 || y_sampling < 1) throw DecodeError("OpenEXR channel list is invalid");
        if (name == "A") facts.alpha = true;
        if (name == "R" || name == "G" || name == "B") facts.colour = true;
        if (name == "RY" || name == "BY") facts.chroma = true;
        const std::uint64_t sample_bytes = type == 1 ? 2 : 4;
        facts.pixel_bytes += sample_bytes;
        facts.line_bytes = saturating_sum(facts.line_bytes, saturating_product((width + static_cast<std::uint32_t>(x_sampling) - 1) /
                                                                                    static_cast<std::uint32_t>(x_sampling), sample_bytes));
    }
    // The library reads the list up to its end mark, whatever its declared size.
    if (!reader.at_end()) throw DecodeError("OpenEXR channel list does not end where its size says");
}

// The value of an attribute, read as the library will read it: types of a fixed size must have
// that size, and values whose contents size what the library allocates must agree with their
// own size. Strings and unknown types are read as declared.
void check_attribute_value(const std::string& type, FileBytes value) {
    for (const FixedSize& fixed : FIXED_SIZES) {
        if (type == fixed.type) {
            if (value.size() != fixed.bytes) {
                throw DecodeError("OpenEXR header attribute of type " + type + " has " + std::to_string(value.size()) +
                                  " bytes instead of " + std::to_string(fixed.bytes));
            }
            return;
        }
    }
    ByteReader reader(value);
    if (type == "floatvector") {
        if (value.size() % 4 != 0) throw DecodeError("OpenEXR float list attribute is not a whole number of floats");
    } else if (type == "stringvector") {
        while (!reader.at_end()) {
            if (reader.remaining() < 4) throw DecodeError("OpenEXR string list attribute runs past its size");
            const std::int32_t length = reader.i32le();
            if (length < 0 || static_cast<std::uint64_t>(length) > reader.remaining()) {
                throw DecodeError("OpenEXR string list attribute runs past its size");
            }
            reader.skip(static_cast<std::uint64_t>(length));
        }
    } else if (type == "preview") {
        if (value.size() < 8) throw DecodeError("OpenEXR preview attribute is too short");
        const std::uint64_t width = reader.u32le();
        const std::uint64_t height = reader.u32le();
        if (saturating_product(saturating_product(width, height), 4) != reader.remaining()) {
            throw DecodeError("OpenEXR preview picture does not fill its attribute");
        }
    } else if (type == "idmanifest") {
        // The library (3.1) reads an ID manifest as 8 bytes of unpacked size and then the declared
        // size less 4 of packed data: 4 bytes past the attribute, into the next one. From there
        // it would read attributes this check has not seen (a data window, say, that sizes its
        // line buffers at gigabytes), and a well-formed manifest fails all the same.
        throw DecodeError("OpenEXR files with an ID manifest are not supported");
    } else if (type == "chlist") {
        // The library reads every channel list to its end mark, whatever its name and however
        // often it comes; only the last one named "channels" describes the picture.
        HeaderFacts unused;
        read_channel_list(reader, unused, 1);
    }
}

// One header, up to its end mark; `longest` is the longest name the file may use.
HeaderFacts read_header(ByteReader& reader, std::size_t longest, bool multi_part, bool tiled_flag) {
    HeaderFacts facts;
    facts.tiled = tiled_flag;
    FileBytes channels;
    for (;;) {
        const std::string name = read_name(reader, longest);
        if (name.empty()) break;
        const std::string type = read_name(reader, longest);
        const std::int32_t size = reader.i32le();
        if (size < 0) throw DecodeError("OpenEXR header attribute has a negative size");
        if (static_cast<std::uint64_t>(size) > reader.remaining()) {
            throw DecodeError("OpenEXR header attribute of " + std::to_string(size) + " bytes runs past the end of the file");
        }
        const FileBytes bytes = reader.take(static_cast<std::uint64_t>(size));
        check_attribute_value(type, bytes);
        ByteReader value(bytes);
        if (name == "dataWindow" && type == "box2i") {
            facts.has_data_window = true;
            facts.x_min = value.i32le();
            facts.y_min = value.i32le();
            facts.x_max = value.i32le();
            facts.y_max = value.i32le();
        } else if (name == "tiles" && type == "tiledesc") {
            facts.tile_width = value.u32le();
            facts.tile_height = value.u32le();
            const std::uint8_t mode = value.u8();
            facts.level_mode = mode & 0x0F;
            facts.round_up = (mode & 0x10) != 0;
        } else if (name == "compression" && type == "compression") {
            facts.compression = value.u8();
        } else if (name == "channels" && type == "chlist") {
            channels = bytes;
        } else if (name == "chunkCount" && type == "int") {
            facts.chunk_count = value.i32le();
            if (facts.chunk_count < 0) throw DecodeError("OpenEXR chunk count is negative");
        } else if (name == "type" && type == "string") {
            const std::string part_type(bytes.begin(), bytes.end());
            if (part_type.starts_with("deep")) throw DecodeError("deep OpenEXR files are not supported");
            // A single-part file's flags say whether it is tiled; the library overrides its type.
            if (multi_part) facts.tiled = part_type == "tiledimage";
        }
    }
    if (!facts.has_data_window) throw DecodeError("OpenEXR header has no data window");
    const std::int64_t width = facts.x_max - facts.x_min + 1;
    const std::int64_t height = facts.y_max - facts.y_min + 1;
    if (width <= 0 || height <= 0) throw DecodeError("OpenEXR data window is empty or inverted");
    // The channel list may come before the data window; the widest scan line needs both.
    if (!channels.empty()) {
        ByteReader list(channels);
        read_channel_list(list, facts, static_cast<std::uint64_t>(width));
    }
    return facts;
}

constexpr std::uint8_t MIPMAP_LEVELS = 1;
constexpr std::uint8_t RIPMAP_LEVELS = 2;

// The chunks of a part's offset table, which the library reads whole: for tiles, those of every
// level.
std::uint64_t chunks_of(const HeaderFacts& facts) {
    const auto width = static_cast<std::uint64_t>(facts.x_max - facts.x_min + 1);
    const auto height = static_cast<std::uint64_t>(facts.y_max - facts.y_min + 1);
    std::uint64_t chunks = 0;
    if (facts.tiled) {
        if (facts.tile_width == 0 || facts.tile_height == 0) throw DecodeError("OpenEXR tile size is invalid");
        const auto halve = [&](std::uint64_t size) { return std::max<std::uint64_t>(1, facts.round_up ? (size + 1) / 2 : size / 2); };
        const auto tiles_across = [&](std::uint64_t size) { return (size + facts.tile_width - 1) / facts.tile_width; };
        const auto tiles_down = [&](std::uint64_t size) { return (size + facts.tile_height - 1) / facts.tile_height; };
        if (facts.level_mode == MIPMAP_LEVELS) {
            // Both sides halve together until both are 1 pixel.
            for (std::uint64_t w = width, h = height;; w = halve(w), h = halve(h)) {
                chunks = saturating_sum(chunks, saturating_product(tiles_across(w), tiles_down(h)));
                if (w == 1 && h == 1) break;
            }
        } else if (facts.level_mode == RIPMAP_LEVELS) {
            // Every width level with every height level.
            std::uint64_t across = 0;
            std::uint64_t down = 0;
            for (std::uint64_t w = width;; w = halve(w)) {
                across += tiles_across(w);
                if (w == 1) break;
            }
            for (std::uint64_t h = height;; h = halve(h)) {
                down += tiles_down(h);
                if (h == 1) break;
            }
            chunks = saturating_product(across, down);
        } else {
            chunks = saturating_product(tiles_across(width), tiles_down(height));
        }
    } else {
        const std::uint64_t lines = facts.compression < std::size(LINES_PER_CHUNK) ? LINES_PER_CHUNK[facts.compression] : 1;
        chunks = (height + lines - 1) / lines;
    }
    return facts.chunk_count >= 0 ? std::max(chunks, static_cast<std::uint64_t>(facts.chunk_count)) : chunks;
}

// The part to be decoded: the library keeps one raw chunk (a block of scan lines or a tile) and
// sizes its decompressor's buffers from it, up to about three more such chunks. Both must stay
// inside the limit beside the picture, and the chunk's data must be something the file can hold.
void check_chunk_buffers(const HeaderFacts& facts, std::uint64_t file_size) {
    const auto width = static_cast<std::uint64_t>(facts.x_max - facts.x_min + 1);
    const auto height = static_cast<std::uint64_t>(facts.y_max - facts.y_min + 1);
    const std::uint64_t picture_bytes = checked_picture_bytes(width, height, facts.alpha ? RGBA_F32 : RGB_F32);
    std::uint64_t chunk_bytes = 0;   // what the buffers are sized for
    std::uint64_t stored_bytes = 0;  // what the first chunk holds unpacked
    if (facts.tiled) {
        if (facts.tile_width == 0 || facts.tile_height == 0) throw DecodeError("OpenEXR tile size is invalid");
        chunk_bytes = saturating_product(saturating_product(facts.tile_width, facts.tile_height), facts.pixel_bytes);
        stored_bytes = saturating_product(saturating_product(std::min<std::uint64_t>(facts.tile_width, width),
                                                             std::min<std::uint64_t>(facts.tile_height, height)),
                                          facts.pixel_bytes);
    } else {
        const std::uint64_t lines = facts.compression < std::size(LINES_PER_CHUNK) ? LINES_PER_CHUNK[facts.compression] : 1;
        chunk_bytes = saturating_product(facts.line_bytes, lines);
        // Subsampled channels skip some lines: count one full line for the first chunk.
        stored_bytes = facts.line_bytes;
    }
    std::uint64_t library_bytes = saturating_product(chunk_bytes, 4);
    if (facts.chroma && !facts.colour) {
        // The RGBA interface reads into half-float pixels, and rebuilds chroma from a window of
        // about 33 rows of half-float pixels a little wider than the picture.
        library_bytes = saturating_sum(library_bytes, saturating_product(saturating_product(width, height), sizeof(Imf::Rgba)));
        library_bytes = saturating_sum(library_bytes, saturating_product(width + 32, 34 * sizeof(Imf::Rgba)));
    }
    check_decode_memory(saturating_sum(picture_bytes, library_bytes), "OpenEXR picture with its chunk buffers");
    const std::uint64_t most = facts.compression < std::size(MOST_UNPACKED_PER_BYTE) ? MOST_UNPACKED_PER_BYTE[facts.compression] : 0;
    if (most != 0 && stored_bytes > saturating_product(most, file_size)) {
        throw DecodeError("OpenEXR file is too small for a chunk of " + std::to_string(stored_bytes) + " bytes");
    }
}

// Every header of the file, every attribute in them, and the offset tables after them.
void check_headers(FileBytes file) {
    ByteReader reader(file);
    if (file.size() < 8 || reader.u32le() != 0x01312F76) throw DecodeError("not an OpenEXR file");
    const std::uint32_t version = reader.u32le();
    if ((version & 0xFF) != 2) throw DecodeError("unsupported OpenEXR version " + std::to_string(version & 0xFF));
    if ((version & DEEP_FLAG) != 0) throw DecodeError("deep OpenEXR files are not supported");
    const std::size_t longest = (version & LONG_NAMES_FLAG) != 0 ? 255 : 31;
    const bool multi_part = (version & MULTI_PART_FLAG) != 0;
    const bool tiled = !multi_part && (version & TILED_FLAG) != 0;

    std::uint64_t chunks = 0;
    for (bool first = true;; first = false) {
        const HeaderFacts facts = read_header(reader, longest, multi_part, tiled);
        if (first) check_chunk_buffers(facts, file.size());
        chunks = saturating_sum(chunks, chunks_of(facts));
        if (!multi_part) break;
        // A multi-part file ends its list of headers with an empty one.
        if (reader.remaining() == 0) throw DecodeError("file is truncated");
        if (file[reader.position()] == 0) {
            reader.skip(1);
            break;
        }
    }
    if (chunks > reader.remaining() / 8) throw DecodeError("OpenEXR file is truncated: its chunk table is incomplete");
}

void use_calling_thread_only() {
    static const bool done = [] {
        Imf::setGlobalThreadCount(0);
        return true;
    }();
    (void)done;
}

struct Window {
    int x = 0;
    int y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The data window's size, computed in 64 bits: the corners come from the file as they are.
Window data_window(const Imf::Header& header) {
    const Imath::Box2i& box = header.dataWindow();
    const std::int64_t width = static_cast<std::int64_t>(box.max.x) - box.min.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(box.max.y) - box.min.y + 1;
    if (width <= 0 || height <= 0) throw DecodeError("OpenEXR data window is empty or inverted");
    if (width > UINT32_MAX || height > UINT32_MAX) throw DecodeError("OpenEXR data window is too large");
    return Window{box.min.x, box.min.y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

bool has_full_resolution(const Imf::ChannelList& channels, const char* name) {
    const Imf::Channel* channel = channels.findChannel(name);
    if (channel == nullptr) return false;
    if (channel->xSampling != 1 || channel->ySampling != 1) {
        throw DecodeError(std::string("OpenEXR channel ") + name + " is subsampled");
    }
    return true;
}

Picture read_channels(Imf::InputFile& file, const Window& window) {
    const Imf::ChannelList& channels = file.header().channels();
    const bool red = has_full_resolution(channels, "R");
    const bool green = has_full_resolution(channels, "G");
    const bool blue = has_full_resolution(channels, "B");
    const bool alpha = has_full_resolution(channels, "A");
    const bool luminance = !red && !green && !blue && has_full_resolution(channels, "Y");
    if (!red && !green && !blue && !luminance) throw DecodeError("OpenEXR file has no R, G, B or Y channel");

    const Layout layout = alpha ? RGBA_F32 : RGB_F32;
    checked_picture_bytes(window.width, window.height, layout);
    Picture picture = Picture::allocate(window.width, window.height, layout);

    const Imath::V2i origin(window.x, window.y);
    const std::size_t x_stride = layout.pixel_bytes();
    const std::size_t y_stride = x_stride * window.width;
    auto* base = picture.mutable_row<char>(0);
    const auto slice = [&](std::size_t channel, double fill) {
        return Imf::Slice::Make(Imf::FLOAT, base + channel * sizeof(float), origin, window.width, window.height, x_stride,
                                y_stride, 1, 1, fill);
    };
    Imf::FrameBuffer frame;
    if (luminance) {
        frame.insert("Y", slice(0, 0.0));
    } else {
        frame.insert("R", slice(0, 0.0));
        frame.insert("G", slice(1, 0.0));
        frame.insert("B", slice(2, 0.0));
    }
    if (alpha) frame.insert("A", slice(3, 1.0));
    file.setFrameBuffer(frame);
    file.readPixels(window.y, window.y + static_cast<int>(window.height - 1));

    if (luminance) {
        for (std::uint32_t y = 0; y < window.height; ++y) {
            float* row = picture.mutable_row<float>(y);
            for (std::uint32_t x = 0; x < window.width; ++x, row += layout.channels) row[1] = row[2] = row[0];
        }
    }
    if (alpha) unpremultiply_picture(picture);
    return picture;
}

// Luminance/chroma files (Y, RY, BY, chroma subsampled): the library's RGBA interface
// reconstructs RGB at half precision.
Picture read_luminance_chroma(MemoryStream& stream, const Window& window) {
    Imf::RgbaInputFile file(stream, 0);
    const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
    const Layout layout = alpha ? RGBA_F32 : RGB_F32;
    const std::uint64_t bytes = checked_picture_bytes(window.width, window.height, layout);
    const std::uint64_t pixels = static_cast<std::uint64_t>(window.width) * window.height;
    check_decode_memory(bytes + pixels * sizeof(Imf::Rgba), "OpenEXR picture and half-float buffer");
    const auto halves = std::make_unique_for_overwrite<Imf::Rgba[]>(static_cast<std::size_t>(pixels));
    // The library addresses pixels by their data window coordinates.
    const std::int64_t offset = static_cast<std::int64_t>(window.x) + static_cast<std::int64_t>(window.y) * window.width;
    auto* base = reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::intptr_t>(halves.get()) -
                                             static_cast<std::intptr_t>(offset * static_cast<std::int64_t>(sizeof(Imf::Rgba))));
    file.setFrameBuffer(base, 1, window.width);
    file.readPixels(window.y, window.y + static_cast<int>(window.height - 1));

    Picture picture = Picture::allocate(window.width, window.height, layout);
    for (std::uint32_t y = 0; y < window.height; ++y) {
        const Imf::Rgba* in = halves.get() + static_cast<std::size_t>(y) * window.width;
        float* out = picture.mutable_row<float>(y);
        for (std::uint32_t x = 0; x < window.width; ++x, ++in) {
            *out++ = in->r;
            *out++ = in->g;
            *out++ = in->b;
            if (alpha) *out++ = in->a;
        }
    }
    if (alpha) unpremultiply_picture(picture);
    return picture;
}

Picture decode(FileBytes bytes) {
    check_headers(bytes);
    MemoryStream stream(bytes);
    Window window;
    {
        // Closed before a luminance/chroma file is opened again through the RGBA interface, so
        // that the two readers' buffers never exist together.
        Imf::InputFile file(stream, 0);
        window = data_window(file.header());
        const Imf::ChannelList& channels = file.header().channels();
        const bool rgb = channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B");
        if (rgb || (!channels.findChannel("RY") && !channels.findChannel("BY"))) return read_channels(file, window);
    }
    checked_picture_bytes(window.width, window.height, RGBA_F32);
    stream.seekg(0);
    return read_luminance_chroma(stream, window);
}

}  // namespace

Picture decode_exr(FileBytes file) {
    use_calling_thread_only();
    try {
        return decode(file);
    } catch (const DecodeError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw DecodeError(std::string("OpenEXR file is damaged or unsupported: ") + error.what());
    }
}

}  // namespace quantara
