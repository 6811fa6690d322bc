// WebP through libwebp: a still picture decodes straight into the picture's own rows; an
// animation gives its first frame as composed on the canvas (areas the frame leaves uncovered
// are transparent).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>

#include "decoders.hpp"

namespace quantara {
namespace {

std::string status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK: return "no error";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "not a valid WebP file";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
        case VP8_STATUS_SUSPENDED: return "decoding suspended";
        case VP8_STATUS_USER_ABORT: return "decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "file is truncated";
    }
    return "unknown WebP error";
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};

// What libwebp allocates beside the output while it decodes a picture: a lossless picture is
// kept whole as 32-bit pixels, and the alpha plane of a lossy one is kept whole (a byte a pixel)
// after a lossless decode of its own; lossy colour takes a few rows of macroblocks and caches
// (under 256 bytes a column). A file of unknown kind (or an animation, whose frames may be
// either) counts as the worst.
std::uint64_t library_bytes(const WebPBitstreamFeatures& features, std::uint64_t width, std::uint64_t height) {
    constexpr int LOSSY = 1;
    constexpr int LOSSLESS = 2;
    const std::uint64_t rows = width * 256;
    if (features.format == LOSSY && !features.has_alpha) return rows;
    if (features.format == LOSSLESS) return rows + width * height * 4;
    return rows + width * height * 5;
}

Picture decode_still(FileBytes file, const WebPBitstreamFeatures& features) {
    const Layout layout = features.has_alpha ? RGBA8 : RGB8;
    const auto width = static_cast<std::uint32_t>(features.width);
    const auto height = static_cast<std::uint32_t>(features.height);
    const std::uint64_t bytes = checked_picture_bytes(width, height, layout);
    check_decode_memory(bytes + library_bytes(features, width, height), "WebP picture with the decoder's buffers");
    Picture picture = Picture::allocate(width, height, layout);
    std::uint8_t* const out = picture.mutable_row<std::uint8_t>(0);
    const auto stride = static_cast<int>(picture.row_samples());
    const auto size = static_cast<std::size_t>(bytes);
    const std::uint8_t* decoded =
        features.has_alpha ? WebPDecodeRGBAInto(file.data(), file.size(), out, size, stride)
                           : WebPDecodeRGBInto(file.data(), file.size(), out, size, stride);
    if (decoded == nullptr) throw DecodeError("WebP picture data is damaged or truncated");
    return picture;
}

Picture decode_first_frame(FileBytes file, const WebPBitstreamFeatures& features) {
    const auto width = static_cast<std::uint32_t>(features.width);
    const auto height = static_cast<std::uint32_t>(features.height);
    // libwebp keeps two canvases of its own while composing, and decodes the frame beside them;
    // ours is the third canvas.
    const std::uint64_t canvas = checked_picture_bytes(width, height, RGBA8);
    check_decode_memory(3 * canvas + library_bytes(features, width, height), "animation canvas");

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw DecodeError("libwebp version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData data{file.data(), file.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) throw DecodeError("WebP animation is damaged or truncated");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) throw DecodeError("WebP animation is damaged");
    if (info.canvas_width != width || info.canvas_height != height) {
        throw DecodeError("WebP animation canvas size is inconsistent");
    }
    if (info.frame_count == 0 || !WebPAnimDecoderHasMoreFrames(decoder.get())) {
        throw DecodeError("WebP animation has no frames");
    }
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || frame == nullptr) {
        throw DecodeError("first frame of the WebP animation is damaged or truncated");
    }
    Picture picture = Picture::allocate(width, height, RGBA8);
    std::memcpy(picture.mutable_row<std::uint8_t>(0), frame, static_cast<std::size_t>(canvas));
    return picture;
}

}  // namespace

Picture decode_webp(FileBytes file) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK) throw DecodeError(status_text(status));
    if (features.width <= 0 || features.height <= 0) throw DecodeError("WebP picture has no pixels");
    return features.has_animation ? decode_first_frame(file, features) : decode_still(file, features);
}

}  // namespace quantara
