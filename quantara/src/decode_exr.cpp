// OpenEXR through the OpenEXR library, read from memory on the calling thread only: the data
// window of the first part (level 0 of a tiled file) as RGB or RGBA 32-bit floats. Channels
// missing from the file read as 0 (alpha: present only when the file has it); a luminance-only
// file gives R = G = B = Y, and a luminance/chroma file is turned into RGB by the library.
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
#include <memory>
#include <new>
#include <string>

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
    return picture;
}

Picture decode(FileBytes bytes) {
    MemoryStream stream(bytes);
    Imf::InputFile file(stream, 0);
    const Window window = data_window(file.header());
    const Imf::ChannelList& channels = file.header().channels();
    const bool rgb = channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B");
    if (!rgb && (channels.findChannel("RY") || channels.findChannel("BY"))) {
        checked_picture_bytes(window.width, window.height, RGBA_F32);
        stream.seekg(0);
        return read_luminance_chroma(stream, window);
    }
    return read_channels(file, window);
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
