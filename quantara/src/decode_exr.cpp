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

#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "byte_reader.hpp"
#include "decode_alpha.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

// The file's bytes as an OpenEXR input stream.
class MemoryStream final : public Imf::IStream {
public:
    // Keeps a view, not a copy: the file's bytes must outlive the stream and the library objects
    // that read from it.
    explicit MemoryStream(FileBytes bytes) : Imf::IStream("input"), bytes_(bytes) {}

    // Copies exactly `n` bytes or throws. The result says whether more bytes follow, not whether
    // the read worked: taking the last 4 bytes of the file succeeds and returns false.
    bool read(char c[], int n) override {
        if (n < 0 || static_cast<std::uint64_t>(n) > remaining()) throw Iex::InputExc("file is truncated");
        std::memcpy(c, bytes_.data() + position_, static_cast<std::size_t>(n));
        position_ += static_cast<std::uint64_t>(n);
        return position_ < bytes_.size();
    }
    std::uint64_t tellg() override { return position_; }
    // Any position is accepted, even one past the end; remaining() is then 0 and the next read of
    // a byte or more throws.
    void seekg(std::uint64_t position) override { position_ = position; }

private:
    // The comparison comes first because the unsigned subtraction would wrap to a huge count for a
    // position past the end.
    std::uint64_t remaining() const noexcept { return position_ >= bytes_.size() ? 0 : bytes_.size() - position_; }

    FileBytes bytes_;
    std::uint64_t position_ = 0;
};

// What the decoder checks in the first header before the library sees the file, so that the
// library never sizes its tables or buffers from values the file cannot back.
struct HeaderFacts {
    bool has_data_window = false;
    // Both corners belong to the window. They are held in 64 bits so that max - min + 1 cannot
    // overflow, even for corners at the two ends of the 32-bit range.
    std::int64_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    bool tiled = false;
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    std::uint8_t compression = 0;
    std::uint64_t pixel_bytes = 0;  // all channels of one pixel
};

constexpr std::uint32_t TILED_FLAG = 0x200;
constexpr std::uint32_t LONG_NAMES_FLAG = 0x400;
constexpr std::uint32_t DEEP_FLAG = 0x800;
constexpr std::uint32_t MULTI_PART_FLAG = 0x1000;

// Reads up to the zero byte, which is consumed but not kept. With `longest` 31, a name of 31
// characters passes and a 32nd throws. An empty result is how the callers recognise the end of a
// list.
std::string read_name(ByteReader& reader, std::size_t longest) {
    std::string name;
    for (std::uint8_t c = reader.u8(); c != 0; c = reader.u8()) {
        if (name.size() == longest) throw DecodeError("OpenEXR header has an overlong name");
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// Adds up the sample sizes until the empty name that ends the list. Subsampling is checked but not
// deducted, so the sum is that of a pixel where each channel has a sample.
void read_channel_list(ByteReader& reader, HeaderFacts& facts) {
    for (;;) {
        const std::string name = read_name(reader, 255);
        if (name.empty()) return;
        const std::uint32_t type = reader.u32le();
        reader.skip(4);  // linear flag, reserved
        const std::int32_t x_sampling = reader.i32le();
        const std::int32_t y_sampling = reader.i32le();
        if (type > 2 || x_sampling < 1 || y_sampling < 1) throw DecodeError("OpenEXR channel list is invalid");
        // Type 1 is the 16-bit half; 0 and 2 take 4 bytes. Three half channels give 6 bytes a
        // pixel, three float channels 12.
        facts.pixel_bytes += type == 1 ? 2 : 4;
    }
}

// Walks the attributes (name, type, size, value) up to the empty name, then checks the sizes they
// imply. The caller ignores the result: what counts is that a bad header throws before the library
// opens the file.
HeaderFacts read_first_header(FileBytes file) {
    ByteReader reader(file);
    if (file.size() < 8 || reader.u32le() != 0x01312F76) throw DecodeError("not an OpenEXR file");
    const std::uint32_t version = reader.u32le();
    if ((version & 0xFF) != 2) throw DecodeError("unsupported OpenEXR version " + std::to_string(version & 0xFF));
    if ((version & DEEP_FLAG) != 0) throw DecodeError("deep OpenEXR files are not supported");
    const std::size_t longest = (version & LONG_NAMES_FLAG) != 0 ? 255 : 31;
    HeaderFacts facts;
    facts.tiled = (version & TILED_FLAG) != 0;
    for (;;) {
        const std::string name = read_name(reader, longest);
        if (name.empty()) break;
        const std::string type = read_name(reader, longest);
        const std::int32_t size = reader.i32le();
        if (size < 0) throw DecodeError("OpenEXR header attribute has a negative size");
        // Takes the whole value out of the main reader first, so the next attribute starts in the
        // right place however much of this one is used, and unknown attributes are skipped. An
        // attribute with an unexpected type or size is passed over the same way.
        ByteReader value(reader.take(static_cast<std::uint64_t>(size)));
        if (name == "dataWindow" && type == "box2i" && size == 16) {
            facts.has_data_window = true;
            facts.x_min = value.i32le();
            facts.y_min = value.i32le();
            facts.x_max = value.i32le();
            facts.y_max = value.i32le();
        } else if (name == "tiles" && type == "tiledesc" && size == 9) {
            facts.tile_width = value.u32le();
            facts.tile_height = value.u32le();
        } else if (name == "compression" && type == "compression" && size == 1) {
            facts.compression = value.u8();
        } else if (name == "channels" && type == "chlist") {
            read_channel_list(value, facts);
        } else if (name == "type" && type == "string") {
            const auto text = value.take(value.size());
            const std::string part_type(text.begin(), text.end());
            if (part_type.starts_with("deep")) throw DecodeError("deep OpenEXR files are not supported");
            // The part's own type, where present, overrides the tiled flag from the version word.
            facts.tiled = part_type == "tiledimage";
        }
    }
    if (!facts.has_data_window) throw DecodeError("OpenEXR header has no data window");
    const std::int64_t width = facts.x_max - facts.x_min + 1;
    const std::int64_t height = facts.y_max - facts.y_min + 1;
    if (width <= 0 || height <= 0) throw DecodeError("OpenEXR data window is empty or inverted");
    checked_picture_bytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), RGB_F32);
    // In a multi-part file more headers follow the first one, so the bytes after it are not yet a
    // chunk table.
    if ((version & MULTI_PART_FLAG) != 0) return facts;

    // A single-part file: the chunk offset table follows the header, one 8-byte entry a chunk,
    // and the library reads it whole.
    std::uint64_t chunks = 0;
    if (facts.tiled) {
        if (facts.tile_width == 0 || facts.tile_height == 0) throw DecodeError("OpenEXR tile size is invalid");
        check_decode_memory(std::uint64_t{facts.tile_width} * facts.tile_height * facts.pixel_bytes, "OpenEXR tile");
        // Both divisions round up, so partial tiles count: 100 by 100 pixels in 64 by 64 tiles
        // need 2 * 2 = 4 chunks. Only the full-size level is counted, which makes this the least a
        // tiled file can have.
        chunks = (static_cast<std::uint64_t>(width) + facts.tile_width - 1) / facts.tile_width *
                 ((static_cast<std::uint64_t>(height) + facts.tile_height - 1) / facts.tile_height);
    } else {
        // Scan lines per chunk for none, RLE, ZIPS, ZIP, PIZ, PXR24, B44, B44A, DWAA, DWAB.
        constexpr std::uint16_t LINES_PER_CHUNK[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
        // Indexed by the compression byte; a value beyond the table counts as one line a chunk.
        // ZIP is 3 and gives 16 lines, so a height of 100 needs (100 + 15) / 16 = 7 chunks.
        const std::uint64_t lines = facts.compression < std::size(LINES_PER_CHUNK) ? LINES_PER_CHUNK[facts.compression] : 1;
        check_decode_memory(static_cast<std::uint64_t>(width) * lines * facts.pixel_bytes, "OpenEXR line buffer");
        chunks = (static_cast<std::uint64_t>(height) + lines - 1) / lines;
    }
    // Dividing the bytes left avoids a product that could overflow: 7 chunks need 56 bytes, and 55
    // / 8 = 6 is refused.
    if (chunks > reader.remaining() / 8) throw DecodeError("OpenEXR file is truncated: its chunk table is incomplete");
    return facts;
}

// The thread count is global to the library, so it is set once; a static's initialisation runs a
// single time even when several threads arrive together.
void use_calling_thread_only() {
    static const bool done = [] {
        Imf::setGlobalThreadCount(0);
        return true;
    }();
    (void)done;
}

// `x` and `y` are the window's first column and row in the file's coordinates, and may be
// negative.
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
    // Corners at the two ends of the int range span 2^32 pixels, one more than the 32-bit fields
    // of Window can hold.
    if (width > UINT32_MAX || height > UINT32_MAX) throw DecodeError("OpenEXR data window is too large");
    return Window{box.min.x, box.min.y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

// A missing channel is just false, but a subsampled one throws, because read_channels describes
// its slices with a sampling of 1 in both directions.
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
    // Y is looked at only when R, G and B are all absent, so a subsampled Y beside colour channels
    // does not cause a refusal.
    const bool luminance = !red && !green && !blue && has_full_resolution(channels, "Y");
    if (!red && !green && !blue && !luminance) throw DecodeError("OpenEXR file has no R, G, B or Y channel");

    const Layout layout = alpha ? RGBA_F32 : RGB_F32;
    checked_picture_bytes(window.width, window.height, layout);
    Picture picture = Picture::allocate(window.width, window.height, layout);

    const Imath::V2i origin(window.x, window.y);
    const std::size_t x_stride = layout.pixel_bytes();
    // Rows are taken to follow each other without padding: at 100 pixels of RGB floats, 12 bytes a
    // pixel make 1200 a row.
    const std::size_t y_stride = x_stride * window.width;
    auto* base = picture.mutable_row<char>(0);
    // Make takes the address of the window's first pixel and works out the base the library needs
    // for `origin`. Samples of other types are converted to float, and `fill` is what a channel
    // missing from the file reads as.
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
    // The last row is included: a window from -10 with height 20 is read through 9.
    file.readPixels(window.y, window.y + static_cast<int>(window.height - 1));

    if (luminance) {
        // Y was read into the first channel only; copy it to the other two. The step is the
        // layout's channel count, so an alpha sample at row[3] is left alone.
        for (std::uint32_t y = 0; y < window.height; ++y) {
            float* row = picture.mutable_row<float>(y);
            for (std::uint32_t x = 0; x < window.width; ++x, row += layout.channels) row[1] = row[2] = row[0];
        }
    }
    // Must follow the spreading of Y, so that all three colour channels are divided by alpha.
    if (alpha) unpremultiply_picture(picture);
    return picture;
}

// Luminance/chroma files (Y, RY, BY, chroma subsampled): the library's RGBA interface
// reconstructs RGB at half precision.
Picture read_luminance_chroma(MemoryStream& stream, const Window& window) {
    // Reads the header again through the same stream, so the caller must have moved it back to the
    // start.
    Imf::RgbaInputFile file(stream, 0);
    const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
    const Layout layout = alpha ? RGBA_F32 : RGB_F32;
    const std::uint64_t bytes = checked_picture_bytes(window.width, window.height, layout);
    const std::uint64_t pixels = static_cast<std::uint64_t>(window.width) * window.height;
    // Both buffers exist at once during the conversion, so their sum is held to the limit: 100 by
    // 100 pixels with alpha take 160000 + 80000 bytes.
    check_decode_memory(bytes + pixels * sizeof(Imf::Rgba), "OpenEXR picture and half-float buffer");
    const auto halves = std::make_unique_for_overwrite<Imf::Rgba[]>(static_cast<std::size_t>(pixels));
    // The library addresses pixels by their data window coordinates.
    const std::int64_t offset = static_cast<std::int64_t>(window.x) + static_cast<std::int64_t>(window.y) * window.width;
    // Shifts the base back so that the window's first pixel lands on halves[0]: with x = 10, y = 2
    // and width 100 the shift is 210 pixels. It is worked out on integers because the result may
    // point outside the buffer.
    auto* base = reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::intptr_t>(halves.get()) -
                                             static_cast<std::intptr_t>(offset * static_cast<std::int64_t>(sizeof(Imf::Rgba))));
    // The strides here count pixels, not bytes as in read_channels.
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
    // Done on the widened floats, so the division is not rounded to half precision.
    if (alpha) unpremultiply_picture(picture);
    return picture;
}

Picture decode(FileBytes bytes) {
    // Must come before the library opens the stream, which would otherwise size its tables from
    // unchecked values.
    read_first_header(bytes);
    MemoryStream stream(bytes);
    Imf::InputFile file(stream, 0);
    const Window window = data_window(file.header());
    const Imf::ChannelList& channels = file.header().channels();
    const bool rgb = channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B");
    // Only chroma channels without any of R, G and B lead to the RGBA interface; a file with Y
    // alone is read directly as floats.
    if (!rgb && (channels.findChannel("RY") || channels.findChannel("BY"))) {
        checked_picture_bytes(window.width, window.height, RGBA_F32);
        // Opening `file` has already moved the stream, and the second reader expects the header at
        // position 0.
        stream.seekg(0);
        return read_luminance_chroma(stream, window);
    }
    return read_channels(file, window);
}

}  // namespace

Picture decode_exr(FileBytes file) {
    use_calling_thread_only();
    // DecodeError and bad_alloc pass through unchanged, so load_picture can still tell lack of
    // memory from a bad file. These handlers must stay ahead of the std::exception one, which
    // turns the library's errors, and those MemoryStream throws, into DecodeError.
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
