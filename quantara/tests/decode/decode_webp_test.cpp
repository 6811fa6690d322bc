/*
 * Checks decode_webp against WebP files built in memory. Still pictures come from libwebp's own
 * encoder through the lossless and lossy helpers, while extended and animated files are put
 * together by hand: a payload goes through chunk, and the finished chunks go through riff. An
 * animation frame reuses a still file by dropping its 12-byte RIFF header and keeping the chunks
 * behind it. Decoded pictures are flattened with bytes_of and compared with the source samples,
 * exactly for lossless data and within a tolerance for lossy colour. Damaged and oversized files
 * have to end in a DecodeError.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus_manifest.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes over the buffer libwebp allocated, copies it and releases it with WebPFree, so callers
// must not touch the pointer afterwards. On failure the encoder returns size 0 and a null pointer;
// ADD_FAILURE marks the test as failed but does not stop it, and the caller goes on with an empty
// file.
Bytes encoded(std::size_t size, std::uint8_t* output) {
    Bytes bytes(size);
    if (output != nullptr && size != 0) std::memcpy(bytes.data(), output, size);
    else ADD_FAILURE() << "the WebP encoder failed";
    WebPFree(output);
    return bytes;
}

// Rows are packed without padding, so the stride is width * 4 and rgba must hold width * height *
// 4 bytes.
Bytes lossless_rgba(const Bytes& rgba, int width, int height) {
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    return encoded(size, output);
}

Bytes lossless_rgb(const Bytes& rgb, int width, int height) {
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), width, height, width * 3, &output);
    return encoded(size, output);
}

// The 90 is libwebp's quality on its 0 to 100 scale; the samples come back close to the source,
// not equal to it.
Bytes lossy_rgb(const Bytes& rgb, int width, int height) {
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 90.0f, &output);
    return encoded(size, output);
}

Bytes lossy_rgba(const Bytes& rgba, int width, int height) {
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeRGBA(rgba.data(), width, height, width * 4, 90.0f, &output);
    return encoded(size, output);
}

// WebP stores its numbers with the low byte first. Only the low 24 bits are kept: 99999 (0x01869F)
// becomes 9F 86 01.
void put24(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The size field counts the payload alone, without the eight header bytes or the zero that pads an
// odd payload. Five payload bytes give a size of 5 and a chunk of 14 bytes.
Bytes chunk(const char* fourcc, const Bytes& payload) {
    Bytes out(fourcc, fourcc + 4);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) out.push_back(0);
    return out;
}

// The RIFF size covers everything after the size field itself, including "WEBP", so it is the file
// length less 8. Chunks are joined as they are and must already be padded to an even length, as
// chunk leaves them.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body{'W', 'E', 'B', 'P'};
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The canvas size is stored less one in 24 bits, so a width or height of 0 would wrap round to the
// largest value. The payload is 10 bytes: the flags, three reserved zeros and two sizes.
Bytes vp8x(std::uint8_t flags, std::uint32_t width, std::uint32_t height) {
    Bytes payload{flags, 0, 0, 0};
    put24(payload, width - 1);
    put24(payload, height - 1);
    return chunk("VP8X", payload);
}

Bytes anim() {
    Bytes payload;
    put32(payload, 0xFF00FF00);  // background colour, which the first frame does not show
    // A 16-bit loop count of 0, which means repeat without end.
    payload.push_back(0);
    payload.push_back(0);
    return chunk("ANIM", payload);
}

// One animation frame at (x, y), holding the image chunks of a complete still WebP file.
Bytes anmf(std::uint32_t x, std::uint32_t y, int width, int height, const Bytes& still) {
    // Frame offsets are stored in units of two pixels, so x and y must be even; an odd one would
    // be rounded down. The frame header takes 16 bytes: five 24-bit fields and the flags.
    Bytes payload;
    put24(payload, x / 2);
    put24(payload, y / 2);
    put24(payload, static_cast<std::uint32_t>(width - 1));
    put24(payload, static_cast<std::uint32_t>(height - 1));
    // The frame's duration in milliseconds.
    put24(payload, 100);
    payload.push_back(0x02);  // no blending, no disposal
    // Skips "RIFF", the size and "WEBP"; a frame holds the bare image chunks.
    payload.insert(payload.end(), still.begin() + 12, still.end());
    return chunk("ANMF", payload);
}

constexpr std::uint8_t ANIMATION_FLAG = 0x02;
constexpr std::uint8_t ALPHA_FLAG = 0x10;

// Reads each row as bytes and takes row_samples() of them, which is the whole row only for layouts
// with 8-bit samples. Rows are fetched one by one, so nothing here depends on how they lie in
// memory.
Bytes bytes_of(const Picture& picture) {
    Bytes out;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        const auto* row = picture.row<std::uint8_t>(y);
        out.insert(out.end(), row, row + picture.row_samples());
    }
    return out;
}

TEST(DecodeWebp, LosslessKeepsExactSamplesAndAlpha) {
    // Ten pixels, of which only the third has alpha 0. Colours under a very low alpha, such as 5,
    // 4, 3 under alpha 2, would not survive being multiplied by alpha and divided again, so exact
    // equality also rules out that detour.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,   10, 20, 30, 40, 1, 2, 3, 255,
                        9,   8, 7, 6,   5,   4, 3, 2,   200, 100, 50, 25, 60, 70, 80, 90, 0, 0, 0, 255};
    const Picture picture = decode_webp(lossless_rgba(rgba, 5, 2));
    EXPECT_EQ(picture.width(), 5u);
    EXPECT_EQ(picture.height(), 2u);
    // Fatal, because the loop below indexes four samples a pixel and would run past the end of an
    // RGB picture.
    ASSERT_EQ(picture.layout(), RGBA8);
    // libwebp may change the colour of fully transparent pixels; compare the others.
    const Bytes decoded = bytes_of(picture);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i + 3] == 0) {
            EXPECT_EQ(decoded[i + 3], 0) << "pixel " << i / 4;
            continue;
        }
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(decoded[i + c], rgba[i + c]) << "pixel " << i / 4 << " sample " << c;
    }
}

TEST(DecodeWebp, OpaquePicturesAreRgb) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 0, 0, 0, 255, 255, 255, 128, 64, 32, 16, 8, 4};
    const Picture lossless = decode_webp(lossless_rgb(rgb, 4, 2));
    ASSERT_EQ(lossless.layout(), RGB8);
    EXPECT_EQ(bytes_of(lossless), rgb);

    // RGBA input in which every alpha is 255: the layout has to follow the picture's real
    // transparency, not the number of channels given to the encoder.
    const Bytes opaque_rgba = {9, 9, 9, 255, 200, 100, 0, 255};
    EXPECT_EQ(decode_webp(lossless_rgba(opaque_rgba, 2, 1)).layout(), RGB8);
}

TEST(DecodeWebp, LossyPicturesComeCloseToTheirSource) {
    constexpr int SIZE = 16;
    Bytes rgb;
    // One flat colour leaves no edges for the lossy coder to blur, so a tolerance of 8 is enough.
    for (int i = 0; i < SIZE * SIZE; ++i) rgb.insert(rgb.end(), {200, 40, 90});
    const Picture picture = decode_webp(lossy_rgb(rgb, SIZE, SIZE));
    ASSERT_EQ(picture.layout(), RGB8);
    ASSERT_EQ(picture.width(), 16u);
    ASSERT_EQ(picture.height(), 16u);
    const Bytes decoded = bytes_of(picture);
    for (std::size_t i = 0; i < decoded.size(); ++i) EXPECT_NEAR(decoded[i], rgb[i], 8) << "sample " << i;

    Bytes rgba;
    // The first 128 pixels, the upper eight rows, are opaque and the rest have alpha 64. Alpha is
    // compared exactly because a lossy WebP keeps it in a plane of its own, which is compressed
    // without loss at the encoder's default settings.
    for (int i = 0; i < SIZE * SIZE; ++i) rgba.insert(rgba.end(), {30, 160, 220, static_cast<std::uint8_t>(i < 128 ? 255 : 64)});
    const Picture with_alpha = decode_webp(lossy_rgba(rgba, SIZE, SIZE));
    ASSERT_EQ(with_alpha.layout(), RGBA8);
    const Bytes alpha_decoded = bytes_of(with_alpha);
    for (std::size_t i = 3; i < alpha_decoded.size(); i += 4) EXPECT_EQ(alpha_decoded[i], rgba[i]) << "pixel " << i / 4;
}

TEST(DecodeWebp, AnimationGivesItsFirstFrameOnTheCanvas) {
    const Bytes red = lossless_rgba({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}, 2, 2);
    const Bytes blue = lossless_rgba({0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}, 2, 2);
    // The canvas is 4 × 3. The red frame covers columns 2 and 3 of rows 0 and 1, and the blue one
    // would cover columns 0 and 1. If the decoder went on to the second frame, the left half would
    // turn opaque and the check on uncovered pixels would fail.
    const Bytes file = riff({vp8x(ANIMATION_FLAG | ALPHA_FLAG, 4, 3), anim(), anmf(2, 0, 2, 2, red), anmf(0, 0, 2, 2, blue)});
    const Picture picture = decode_webp(file);
    ASSERT_EQ(picture.width(), 4u);
    ASSERT_EQ(picture.height(), 3u);
    ASSERT_EQ(picture.layout(), RGBA8);
    const Bytes decoded = bytes_of(picture);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::size_t at = (y * 4 + x) * 4;
            if (x >= 2 && y < 2) {
                EXPECT_EQ(Bytes(decoded.begin() + static_cast<long>(at), decoded.begin() + static_cast<long>(at) + 4),
                          (Bytes{255, 0, 0, 255}))
                    << x << "," << y;
            } else {
                // The ANIM chunk's background colour is opaque, so alpha 0 here also shows that it
                // was not used to fill the canvas.
                EXPECT_EQ(decoded[at + 3], 0) << "uncovered canvas pixel " << x << "," << y << " is transparent";
            }
        }
    }
}

TEST(DecodeWebp, DamagedFilesAreRefused) {
    Bytes rgba;
    // The colours vary from pixel to pixel, which leaves real data to lose when the files are cut;
    // alpha 200 makes both files carry transparency.
    for (int i = 0; i < 32 * 32; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(i * 3), 200});
    const Bytes lossless = lossless_rgba(rgba, 32, 32);
    const Bytes lossy = lossy_rgba(rgba, 32, 32);
    const Bytes red = lossless_rgba({255, 0, 0, 255}, 1, 1);

    // Each file is wrong in one way. "header only" keeps 20 bytes, the RIFF header and the first
    // chunk's header, with no image data. The huge canvases use 100000, which fits the 24-bit
    // fields, so the headers state exactly that size. EXPECT_THROW also fails if an exception of
    // another type comes out.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not a RIFF file", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}},
        {"RIFF of another kind", riff({chunk("fmt ", Bytes(16, 0))})},
        {"lossless cut in half", Bytes(lossless.begin(), lossless.begin() + static_cast<long>(lossless.size() / 2))},
        {"lossy cut in half", Bytes(lossy.begin(), lossy.begin() + static_cast<long>(lossy.size() / 2))},
        {"header only", Bytes(lossless.begin(), lossless.begin() + 20)},
        {"animation without frames", riff({vp8x(ANIMATION_FLAG, 4, 4), anim()})},
        {"animation frame outside the canvas", riff({vp8x(ANIMATION_FLAG, 2, 2), anim(), anmf(4, 4, 1, 1, red)})},
        {"huge animation canvas", riff({vp8x(ANIMATION_FLAG, 100000, 100000), anim(), anmf(0, 0, 1, 1, red)})},
        {"huge still canvas", riff({vp8x(0, 100000, 100000), Bytes(red.begin() + 12, red.end())})},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_THROW(decode_webp(file), DecodeError) << name;
    }
}

// A lossless picture of one colour costs no bits a pixel, so a few dozen bytes can describe a
// picture of any size; libwebp keeps such a picture whole as 32-bit pixels beside ours.
TEST(DecodeWebp, LosslessBuffersCountTowardTheLimit) {
    const Bytes small = lossless_rgb(Bytes(8 * 8 * 3, 90), 8, 8);
    // The lossless header (after "RIFF", its size, "WEBP", "VP8L", the chunk size and 0x2F): the
    // width and height less one, 14 bits each, then the alpha bit and the version.
    const auto resized = [&](std::uint32_t width, std::uint32_t height) {
        // Only the size bits change and the file keeps its length, so the RIFF and chunk sizes
        // stay right.
        Bytes file = small;
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= std::uint32_t{file[21 + static_cast<std::size_t>(i)]} << (8 * i);
        // Clears the low 28 bits and keeps the alpha bit and version above them. For 3000 × 2000
        // the new bits are 2999 | 1999 << 14 = 0x1F3CBB7. Neither side may exceed 16384, or its
        // bits would spill out of their field.
        bits = (bits & ~0x0FFFFFFFu) | (width - 1) | (height - 1) << 14;
        for (int i = 0; i < 4; ++i) file[21 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
        return file;
    };
    // Here both buffers together take about 42 MB, 18 for RGB and 24 for 32-bit pixels, well under
    // the limit.
    const Picture picture = decode_webp(resized(3000, 2000));
    ASSERT_EQ(picture.width(), 3000u);
    ASSERT_EQ(picture.height(), 2000u);
    // The first sample of the very last pixel, which shows that the picture was filled to its end.
    EXPECT_EQ(picture.row<std::uint8_t>(1999)[3 * 2999], 90);
    // 10000 × 10000: 300 MB of RGB and 400 MB in libwebp.
    try {
        (void)decode_webp(resized(10000, 10000));
        ADD_FAILURE() << "a 10000 x 10000 lossless picture was decoded";
    } catch (const DecodeError& error) {
        // Each buffer alone would fit into 512 MiB; only their sum of 700 MB does not. The message
        // is compared so that a DecodeError raised for some other reason does not pass for the
        // limit.
        EXPECT_STREQ(error.what(), "WebP picture with the decoder's buffers is over the 512 MiB decoding limit");
    }
}

TEST(DecodeWebp, CorpusFilesMeetTheirExpectations) {
    testing::expect_corpus_outcomes("webp", &decode_webp);
}

}  // namespace
}  // namespace quantara
