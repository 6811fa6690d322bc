// WebP through libwebp: a still picture decodes straight into the picture's own rows; an
// animation gives its first frame as composed on the canvas (areas the frame leaves uncovered
// are transparent). The orientation in the EXIF chunk of an extended file is reported with the
// picture.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "exif.hpp"
#include "file_chunks.hpp"
#include "memory.hpp"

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

// The most top-level chunks looked through for the EXIF chunk, and the most of it read: the
// orientation sits in the first directory, at the start of the block.
constexpr std::uint32_t MAX_CHUNKS_SEARCHED = 65536;
constexpr std::size_t MAX_EXIF_READ = 65536;

// The orientation in the first EXIF chunk at the top level of an extended file (one whose first
// chunk is VP8X), looked for within the size the RIFF header declares and the file's `size`; 1
// for a simple file, or when there is none. `read_at(offset, out, count)` gives the bytes of the
// file from `offset` (fewer at its end). The whole and the streamed decode both look this way,
// the one in memory, the other with reads of the chunk headers alone, so they always agree.
template <class ReadAt>
std::uint8_t webp_orientation(ReadAt read_at, std::uint64_t size) {
    std::uint8_t header[16];
    if (read_at(0, header, sizeof header) != sizeof header || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WEBPVP8X", 8) != 0) {
        return 1;
    }
    const std::uint64_t declared = 8 + (std::uint64_t{header[4]} | std::uint64_t{header[5]} << 8 |
                                        std::uint64_t{header[6]} << 16 | std::uint64_t{header[7]} << 24);
    const std::uint64_t end = std::min(declared, size);
    std::uint64_t offset = 12;
    for (std::uint32_t n = 0; n < MAX_CHUNKS_SEARCHED && offset + 8 <= end; ++n) {
        std::uint8_t chunk[8];
        if (read_at(offset, chunk, sizeof chunk) != sizeof chunk) return 1;
        const std::uint64_t length = std::uint64_t{chunk[4]} | std::uint64_t{chunk[5]} << 8 |
                                     std::uint64_t{chunk[6]} << 16 | std::uint64_t{chunk[7]} << 24;
        if (std::memcmp(chunk, "EXIF", 4) == 0) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>({length, end - offset - 8, MAX_EXIF_READ}));
            std::vector<std::uint8_t> exif(count);
            exif.resize(read_at(offset + 8, exif.data(), count));
            return exif_orientation(std::as_bytes(std::span(exif)));
        }
        offset += 8 + length + (length & 1);
    }
    return 1;
}

std::uint8_t webp_orientation(FileBytes file) {
    return webp_orientation(
        [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) -> std::size_t {
            // An empty EXIF chunk asks for nothing, into no buffer at all.
            if (count == 0 || offset >= file.size()) return 0;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, file.size() - offset));
            std::memcpy(out, file.data() + offset, n);
            return n;
        },
        file.size());
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};

// What libwebp allocates beside the output while it decodes a picture: a lossless picture is
// kept whole as 32-bit pixels, and the alpha plane of a lossy one is kept whole (a byte a pixel)
// after a lossless decode of its own; lossy colour takes a few rows of macroblocks and caches
// (under 256 bytes a column). A file of unknown kind (or an animation, whose frames may be
// either) counts as the worst.
constexpr int LOSSY = 1;

std::uint64_t library_bytes(const WebPBitstreamFeatures& features, std::uint64_t width, std::uint64_t height) {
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

// A lossy still picture without alpha through libwebp's incremental decoder, fed the file a
// piece at a time. libwebp writes its rows into an output of the whole picture's size, taken
// from the system a page at a time as rows arrive: the pages of rows already handed on are given
// back, so that only a band of the picture is ever resident.
class WebpRows final : public DecodedRows {
public:
    // `start`: the first bytes read from the file, which must hold `declared` bytes.
    WebpRows(std::unique_ptr<FileChunks> file, std::vector<std::uint8_t> start, std::uint64_t declared,
             std::uint32_t width, std::uint32_t height)
        : DecodedRows(width, height, RGB8), file_(std::move(file)), pending_(std::move(start)), declared_(declared) {
        stride_ = std::size_t{width} * 3;
        size_ = stride_ * height;
        output_ = reinterpret_cast<std::uint8_t*>(tolvane::reserve_pages(size_));
        decoder_ = WebPINewRGB(MODE_RGB, output_, size_, static_cast<int>(stride_));
        if (decoder_ == nullptr) {
            tolvane::release_pages(reinterpret_cast<std::byte*>(output_), size_);
            throw std::bad_alloc();
        }
    }
    ~WebpRows() override {
        WebPIDelete(decoder_);
        tolvane::release_pages(reinterpret_cast<std::byte*>(output_), size_);
    }
    WebpRows(const WebpRows&) = delete;
    WebpRows& operator=(const WebpRows&) = delete;

private:
    static constexpr std::size_t CHUNK = 65536;
    static constexpr std::size_t RELEASE_STEP = 4u << 20;
    static constexpr std::size_t RELEASE_BLOCK = tolvane::HUGE_PAGE_BYTES;

    void decode_row(std::byte* out) override {
        while (next_ >= ready_) feed();
        std::memcpy(out, output_ + next_ * stride_, stride_);
        ++next_;
        // Rows before this one are handed on: give their pages back a few MiB at a time, in
        // whole huge pages (the output starts on such a boundary).
        const std::size_t done = next_ * stride_;
        if (done >= released_ + RELEASE_STEP) {
            const std::size_t end = done / RELEASE_BLOCK * RELEASE_BLOCK;
            tolvane::discard_pages(reinterpret_cast<std::byte*>(output_ + released_), end - released_);
            released_ = end;
        }
    }

    void finish_file() override {
        while (status_ != VP8_STATUS_OK) feed();
        // The whole decode first checks that the file holds every byte its RIFF header says it
        // has; the incremental decoder does not.
        std::vector<std::uint8_t> rest(CHUNK);
        for (std::size_t got; (got = file_->read_full(rest.data(), CHUNK)) != 0;) total_ += got;
        if (declared_ > total_) refuse();
    }

    // Gives the decoder the next piece of the file; a damaged file, or one that ends before the
    // picture does, is refused as the whole decode refuses it.
    // Every byte of the file goes to the decoder, metadata after the picture's chunk included: the
    // whole decode lets the last partition of a lossy picture run on to the end of the file too.
    void feed() {
        if (status_ == VP8_STATUS_OK) refuse();
        if (pending_.empty()) {
            pending_.resize(CHUNK);
            pending_.resize(file_->read_full(pending_.data(), CHUNK));
            if (pending_.empty()) refuse();
        }
        total_ += pending_.size();
        status_ = WebPIAppend(decoder_, pending_.data(), pending_.size());
        pending_.clear();
        if (status_ != VP8_STATUS_OK && status_ != VP8_STATUS_SUSPENDED) refuse();
        int last_y = 0;
        if (WebPIDecGetRGB(decoder_, &last_y, nullptr, nullptr, nullptr) != nullptr && last_y > 0) {
            ready_ = std::min(static_cast<std::uint32_t>(last_y), height());
        }
    }

    [[noreturn]] static void refuse() { throw DecodeError("WebP picture data is damaged or truncated"); }

    std::unique_ptr<FileChunks> file_;
    std::vector<std::uint8_t> pending_;  // read from the file, not yet given to the decoder
    WebPIDecoder* decoder_ = nullptr;
    std::uint8_t* output_ = nullptr;
    std::size_t stride_ = 0;
    std::size_t size_ = 0;
    std::size_t released_ = 0;
    std::uint64_t total_ = 0;     // bytes of the file read
    std::uint64_t declared_ = 0;  // bytes the file says it has
    std::uint32_t ready_ = 0;  // rows the decoder has finished
    std::uint32_t next_ = 0;   // the next row handed on
    VP8StatusCode status_ = VP8_STATUS_SUSPENDED;
};

}  // namespace

std::unique_ptr<RowSource> stream_webp(std::unique_ptr<FileChunks> file) {
    // The features from the file's first piece; anything but a lossy still picture without
    // alpha, or a start that does not say, is decoded whole.
    std::vector<std::uint8_t> start(65536);
    start.resize(file->read_full(start.data(), start.size()));
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(start.data(), start.size(), &features) != VP8_STATUS_OK) return nullptr;
    if (features.width <= 0 || features.height <= 0 || features.has_animation || features.has_alpha ||
        features.format != LOSSY) {
        return nullptr;
    }
    const auto width = static_cast<std::uint32_t>(features.width);
    const auto height = static_cast<std::uint32_t>(features.height);
    // A RIFF file (a bare VP8 stream is decoded whole): the size its header declares.
    if (start.size() < 12 || std::memcmp(start.data(), "RIFF", 4) != 0 || std::memcmp(start.data() + 8, "WEBP", 4) != 0) {
        return nullptr;
    }
    const std::uint64_t declared = 8 + (std::uint64_t{start[4]} | std::uint64_t{start[5]} << 8 |
                                        std::uint64_t{start[6]} << 16 | std::uint64_t{start[7]} << 24);
    // A file longer than its header says is decoded whole: given the whole buffer, libwebp lets
    // the picture's data run on past the declared end, which the incremental decoder does not.
    if (file->regular() && file->size() > declared) return nullptr;
    // The limits of decode_still.
    const std::uint64_t bytes = checked_picture_bytes(width, height, RGB8);
    check_decode_memory(bytes + library_bytes(features, width, height), "WebP picture with the decoder's buffers");
    // The EXIF chunk of an extended file usually follows the picture's data: only the chunk
    // headers are read on the way to it, and the file is read from its start again afterwards.
    const std::uint8_t orientation = webp_orientation(
        [&](std::uint64_t offset, std::uint8_t* out, std::size_t count) { return file->read_at(offset, out, count); },
        file->size());
    auto rows = std::make_unique<WebpRows>(std::move(file), std::move(start), declared, width, height);
    rows->set_orientation(orientation);
    return rows;
}

Picture decode_webp(FileBytes file) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK) throw DecodeError(status_text(status));
    if (features.width <= 0 || features.height <= 0) throw DecodeError("WebP picture has no pixels");
    Picture picture = features.has_animation ? decode_first_frame(file, features) : decode_still(file, features);
    picture.set_orientation(webp_orientation(file));
    return picture;
}

}  // namespace quantara
