/*
 * Describes small GIFs as `GifShape` and `Frame` values, turns them into bytes with `encode_gif`,
 * decodes those with `decode_gif` and compares the RGBA pixels with expected ones. Pixel data goes
 * through `literal_lzw`, which does no real compression, so the position of each code in the file
 * can be computed. Several tests cut or patch the encoded bytes at fixed offsets and therefore
 * depend on the exact layout that `encode_gif` writes. The last tests run the decoder over the
 * corpus on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decoders.hpp"
#include "process_runner.hpp"
#include "corpus_manifest.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;
using Colours = std::vector<std::array<std::uint8_t, 3>>;

// One image of the file, placed on the logical screen. `indices` must hold width × height entries
// by the time of encoding, because `encode_gif` copies whole rows out of it without a check.
struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // rows from the top
    bool interlaced = false;
    Colours local;                      // empty: none
    std::optional<int> transparent;     // graphic control extension with this index
    bool transparent_flag = true;       // whether that extension enables it

    // Not explicit, so that a plain list such as {1, 1, 2, 1, {3, 0}} in the case tables converts
    // to a frame.
    Frame(int l, int t, int w, int h, std::vector<std::uint8_t> i)
        : left(l), top(t), width(w), height(h), indices(std::move(i)) {}
    // Like the other `with_` methods, changes a copy, so calls can be chained and one base frame
    // can serve several variants.
    Frame with_local(Colours colours) const {
        Frame f = *this;
        f.local = std::move(colours);
        return f;
    }
    Frame with_transparent(int index, bool enabled = true) const {
        Frame f = *this;
        f.transparent = index;
        f.transparent_flag = enabled;
        return f;
    }
    Frame with_interlace() const {
        Frame f = *this;
        f.interlaced = true;
        return f;
    }
};

struct GifShape {
    int width = 0;
    int height = 0;
    Colours global;  // empty: none
    std::vector<Frame> frames;
    // The minimum code size of LZW; codes start one bit wider. 8 to 11 give codes of 9 to 12 bits,
    // and 12 is used to provoke a refusal.
    unsigned code_size = 8;
};

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 2C 01.
void put16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A colour table of a power of two entries (missing ones black); returns its size in bits − 1.
int put_colours(Bytes& out, const Colours& colours) {
    // Starts at 1 because the smallest table GIF can describe has two entries. Four colours give 2
    // bits and return 1; five give 3 bits, so three black entries are added and 2 is returned.
    int bits = 1;
    while ((1 << bits) < static_cast<int>(colours.size())) ++bits;
    for (int i = 0; i < (1 << bits); ++i) {
        const auto entry = i < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(i)] : std::array<std::uint8_t, 3>{};
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return bits - 1;
}

// LZW data at a minimum code size of 8 or more made of literal codes only, with a clear code often
// enough that the codes keep their first width. Any index 0..255 can be stored whatever the colour
// table.
Bytes literal_lzw(const std::vector<std::uint8_t>& indices, unsigned code_size = 8) {
    // Codes need one bit more than the indices to make room for the clear and end codes, which
    // follow directly after the literals: 256 and 257 at code size 8.
    const unsigned width = code_size + 1;
    const unsigned CLEAR_CODE = 1u << code_size;
    const unsigned END_CODE = CLEAR_CODE + 1;
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    // Packs codes from the lowest bit up. Fewer than 8 bits are left over between calls, so even a
    // 13-bit code keeps `bits` within 20 of its 32 bits.
    auto put = [&](unsigned code) {
        bits |= code << count;
        count += static_cast<int>(width);
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // A reader adds a table entry for each literal after the first, and at code size 8 it
        // would widen its codes once entry 511 is made. 200 literals add 199 entries, 258 to 456,
        // so the clear code comes well before that. It also opens the data, as index 0 meets the
        // condition.
        if (i % 200 == 0) put(CLEAR_CODE);
        put(indices[i]);
    }
    put(END_CODE);
    // The last code may end inside a byte; the unused high bits stay 0.
    if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
    Bytes out{static_cast<std::uint8_t>(code_size)};
    // A block's length is stored in one byte, so the data is split into blocks of at most 255
    // bytes. The zero length after the loop ends the list.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
    return out;
}

// A GIF89a file. Interlaced frames have their rows stored in pass order.
Bytes encode_gif(const GifShape& shape) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, shape.width);
    put16(out, shape.height);
    out.insert(out.end(), {0, 0, 0});
    // Byte 10 is the flags byte, after 6 bytes of signature and 4 of screen size. Its top bit
    // announces a global table and its low bits carry the table's size. The table is appended
    // before `out[10]` is looked up, since C++17 evaluates the right side of an assignment first;
    // the other order could leave a reference into a buffer that has moved.
    if (!shape.global.empty()) out[10] = static_cast<std::uint8_t>(0x80 | put_colours(out, shape.global));
    for (const Frame& frame : shape.frames) {
        // A graphic control extension applies to the image after it, so it has to precede the
        // descriptor. The index is written even when the flag that enables it is 0.
        if (frame.transparent) {
            out.insert(out.end(), {0x21, 0xf9, 4, static_cast<std::uint8_t>(frame.transparent_flag ? 1 : 0), 0, 0,
                                   static_cast<std::uint8_t>(*frame.transparent), 0});
        }
        out.push_back(0x2c);
        put16(out, frame.left);
        put16(out, frame.top);
        put16(out, frame.width);
        put16(out, frame.height);
        const std::size_t flags = out.size();
        out.push_back(frame.interlaced ? 0x40 : 0);
        if (!frame.local.empty()) out[flags] = static_cast<std::uint8_t>(out[flags] | 0x80 | put_colours(out, frame.local));
        std::vector<int> rows;
        if (frame.interlaced) {
            // First row and step of the four interlace passes. A frame of 11 rows is stored as 0,
            // 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int y = start; y < frame.height; y += step) rows.push_back(y);
            }
        } else {
            for (int y = 0; y < frame.height; ++y) rows.push_back(y);
        }
        std::vector<std::uint8_t> stored;
        for (const int y : rows) {
            // `indices` stays in top-down order whatever the storage order, so tests can compare
            // it directly with decoded pixels.
            const auto row = frame.indices.begin() + y * frame.width;
            stored.insert(stored.end(), row, row + frame.width);
        }
        const Bytes data = literal_lzw(stored, shape.code_size);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3b);
    return out;
}

// Reads four bytes for each pixel, so the picture must be RGBA8. The result runs row by row from
// the top, making pixel (x, y) entry y × width + x.
std::vector<Rgba> pixels_of(const Picture& picture) {
    std::vector<Rgba> all;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < picture.width(); ++x) all.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
    }
    return all;
}

// Exactly four colours, so the table needs no padding and takes 12 bytes; the tests that cut files
// count on that.
const Colours PRIMARIES = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
constexpr Rgba R{255, 0, 0, 255};
constexpr Rgba G{0, 255, 0, 255};
constexpr Rgba B{0, 0, 255, 255};
constexpr Rgba W{255, 255, 255, 255};
// Differs from `BLACK` only in alpha: this is a pixel nothing was drawn on, the other an opaque
// one.
constexpr Rgba CLEAR{0, 0, 0, 0};
constexpr Rgba BLACK{0, 0, 0, 255};

TEST(DecodeGif, FirstFrameOnTheLogicalScreen) {
    struct Case {
        const char* name;
        GifShape shape;
        std::vector<Rgba> expected;
    };
    // Pixels outside the frame or with the transparent index are expected as `CLEAR`, but an index
    // past the colour map as opaque `BLACK`. That case uses two colours because `put_colours`
    // would pad three to four and index 2 would then be inside the table. In the case cut at the
    // edge, the 2 × 2 frame at (1, 1) has just its first index on the screen.
    const std::vector<Case> cases = {
        {"full frame", {3, 2, PRIMARIES, {{0, 0, 3, 2, {0, 1, 2, 3, 2, 1}}}}, {R, G, B, W, B, G}},
        {"frame inside the screen", {3, 2, PRIMARIES, {{1, 1, 2, 1, {3, 0}}}}, {CLEAR, CLEAR, CLEAR, CLEAR, W, R}},
        {"frame cut at the screen's edge", {2, 2, PRIMARIES, {{1, 1, 2, 2, {0, 1, 2, 3}}}}, {CLEAR, CLEAR, CLEAR, R}},
        {"frame outside the screen", {2, 1, PRIMARIES, {{2, 0, 2, 1, {0, 1}}}}, {CLEAR, CLEAR}},
        {"transparent index", {2, 2, PRIMARIES, {Frame(0, 0, 2, 2, {0, 1, 1, 2}).with_transparent(1)}}, {R, CLEAR, CLEAR, B}},
        {"transparency not enabled", {2, 1, PRIMARIES, {Frame(0, 0, 2, 1, {0, 1}).with_transparent(1, false)}}, {R, G}},
        {"transparent index past the map", {2, 1, PRIMARIES, {Frame(0, 0, 2, 1, {0, 1}).with_transparent(200)}}, {R, G}},
        {"local colour map first", {2, 1, PRIMARIES, {Frame(0, 0, 2, 1, {0, 1}).with_local({{9, 8, 7}, {6, 5, 4}})}},
         {{9, 8, 7, 255}, {6, 5, 4, 255}}},
        {"local colour map only", {2, 1, {}, {Frame(0, 0, 2, 1, {1, 0}).with_local({{9, 8, 7}, {6, 5, 4}})}},
         {{6, 5, 4, 255}, {9, 8, 7, 255}}},
        {"no colour map: grey levels", {3, 1, {}, {{0, 0, 3, 1, {0, 7, 255}}}}, {BLACK, {7, 7, 7, 255}, {255, 255, 255, 255}}},
        {"index past the colour map", {2, 1, {{1, 2, 3}, {4, 5, 6}}, {{0, 0, 2, 1, {1, 2}}}}, {{4, 5, 6, 255}, BLACK}},
        {"second frame not drawn", {2, 1, PRIMARIES, {{0, 0, 2, 1, {0, 1}}, {0, 0, 2, 1, {3, 3}}}}, {R, G}},
        {"empty frame", {2, 1, PRIMARIES, {{0, 0, 0, 0, {}}}}, {CLEAR, CLEAR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = decode_gif(encode_gif(c.shape));
        // Checked with an assertion that stops the test, because `pixels_of` would misread a
        // picture of another layout.
        ASSERT_EQ(picture.layout(), RGBA8);
        ASSERT_EQ(picture.width(), static_cast<std::uint32_t>(c.shape.width));
        ASSERT_EQ(picture.height(), static_cast<std::uint32_t>(c.shape.height));
        EXPECT_EQ(pixels_of(picture), c.expected);
    }
}

// Small heights leave passes without rows: with 3 rows the second pass is empty and the stored
// order is 0, 2, 1. The expected pixels are listed from the top, so a decoder that ignores the
// pass order fails from height 3 on.
TEST(DecodeGif, InterlacedRowsComeOutInOrder) {
    // 1 × 11: every pass has rows, and row y has colour index y % 4.
    for (const int height : {1, 2, 3, 5, 11}) {
        SCOPED_TRACE(height);
        Frame frame = Frame(0, 0, 1, height, {}).with_interlace();
        std::vector<Rgba> expected;
        for (int y = 0; y < height; ++y) {
            frame.indices.push_back(static_cast<std::uint8_t>(y % 4));
            expected.push_back(std::array{R, G, B, W}[static_cast<std::size_t>(y % 4)]);
        }
        const Picture picture = decode_gif(encode_gif({1, height, PRIMARIES, {frame}}));
        EXPECT_EQ(pixels_of(picture), expected);
    }
}

// giflib refuses minimum code sizes over 8; the decoder reads them itself.
TEST(DecodeGif, WideMinimumCodeSizes) {
    Frame frame(0, 0, 30, 20, {});
    // Every fifth pixel gets index 4 and the others i % 3, so index 3 does not occur. The 600
    // indices also span three clear codes.
    for (int i = 0; i < 30 * 20; ++i) frame.indices.push_back(static_cast<std::uint8_t>(i % 5 == 0 ? 4 : i % 3));
    const Colours colours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}, {130, 140, 150}};
    const std::vector<Rgba> reference = pixels_of(decode_gif(encode_gif({30, 20, colours, {frame}})));
    // The first two pixels are checked by value, since the comparisons below would also hold if
    // each code size gave the same wrong colours. Pixel 0 has index 4 and pixel 1 has index 1.
    ASSERT_EQ(reference[0], (Rgba{130, 140, 150, 255}));
    ASSERT_EQ(reference[1], (Rgba{40, 50, 60, 255}));
    for (const unsigned code_size : {9u, 10u, 11u}) {
        SCOPED_TRACE(code_size);
        EXPECT_EQ(pixels_of(decode_gif(encode_gif({30, 20, colours, {frame}, code_size}))), reference);
        EXPECT_EQ(pixels_of(decode_gif(encode_gif({30, 20, {}, {frame.with_local(colours)}, code_size}))), reference);
        const Bytes interlaced = encode_gif({30, 20, colours, {frame.with_interlace().with_transparent(4)}, code_size});
        const std::vector<Rgba> pixels = pixels_of(decode_gif(interlaced));
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // `frame.indices` is in top-down order, so this checks the row order and the
            // transparent index together.
            EXPECT_EQ(pixels[i], frame.indices[i] == 4 ? CLEAR : reference[i]) << i;
        }
    }
    // Codes of 13 bits do not exist.
    EXPECT_THROW(decode_gif(encode_gif({30, 20, colours, {frame}, 12})), DecodeError);
    // The corpus has the same noise picture with ordinary and with 11-bit minimum codes.
    const std::filesystem::path root = TOLVANE_CORPUS_DIR / std::filesystem::path("gdk-pixbuf/gif-test-suite");
    EXPECT_EQ(pixels_of(decode_gif(tolvane::testing::read_file(root / "max-codes.gif"))),
              pixels_of(decode_gif(tolvane::testing::read_file(root / "4095-codes.gif"))));
}

TEST(DecodeGif, PixelDataEndingEarlyLeavesTheRestClear) {
    // 64 × 64 of noise-like indices, so the compressed data is long; cut it in the middle.
    Frame frame(0, 0, 64, 64, {});
    for (int i = 0; i < 64 * 64; ++i) frame.indices.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % 4));
    for (const unsigned code_size : {8u, 11u}) {
        SCOPED_TRACE(code_size);
        const Bytes whole = encode_gif({64, 64, PRIMARIES, {frame}, code_size});
        // Half the file holds roughly half of the 64 rows, for either code size, so requiring the
        // first 8 below leaves a wide margin.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        const std::vector<Rgba> pixels = pixels_of(decode_gif(cut));
        const std::vector<Rgba> reference = pixels_of(decode_gif(whole));
        // Shows that the cut really cost pixels; without it, the loop would also pass on a
        // complete picture.
        EXPECT_EQ(pixels.back(), CLEAR);
        // Every pixel is either the real one or undrawn, and the first rows are all there.
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            EXPECT_TRUE(pixels[i] == reference[i] || pixels[i] == CLEAR) << i;
        }
        for (std::size_t i = 0; i < 64 * 8; ++i) EXPECT_EQ(pixels[i], reference[i]) << i;
    }
}

// A file cut inside a row, or an end code there: the row's decoded pixels are drawn, the rest of
// the frame stays transparent, in both LZW readers and in pass order when interlaced.
TEST(DecodeGif, PartlyDecodedLastRowKeepsItsPixels) {
    Frame frame(0, 0, 10, 4, {});
    for (int i = 0; i < 40; ++i) frame.indices.push_back(static_cast<std::uint8_t>((i * 3 + i / 7) % 4));
    constexpr std::size_t DATA = 13 + 12 + 10 + 2;  // header, colour table, descriptor, code size, block size
    constexpr std::size_t DECODED = 25;             // codes that fit in what is kept: 2 rows and 5 pixels
    for (const unsigned code_size : {8u, 11u}) {
        for (const bool interlaced : {false, true}) {
            for (const bool end_code : {false, true}) {
                SCOPED_TRACE(std::to_string(code_size) + (interlaced ? " interlaced" : "") + (end_code ? " end code" : " cut"));
                const Frame f = interlaced ? frame.with_interlace() : frame;
                const Bytes whole = encode_gif({10, 4, PRIMARIES, {f}, code_size});
                // Guards the offset arithmetic: byte 35 must be the code size, which holds only
                // while the frame has neither an extension nor a colour table of its own.
                ASSERT_EQ(whole[DATA - 2], code_size);
                const unsigned width = code_size + 1;
                Bytes gif;
                if (end_code) {
                    // The same codes: a clear code, 25 colours, then the end code.
                    std::vector<std::uint8_t> stored;
                    // With four rows the second pass is empty, which leaves 0, 2, 1, 3 as the
                    // stored order.
                    for (const int y : interlaced ? std::vector<int>{0, 2, 1, 3} : std::vector<int>{0, 1, 2, 3}) {
                        stored.insert(stored.end(), f.indices.begin() + y * 10, f.indices.begin() + y * 10 + 10);
                    }
                    stored.resize(DECODED);
                    // Stops before the code size byte because `literal_lzw` writes its own, along
                    // with the block lengths.
                    gif.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(DATA - 2));
                    const Bytes data = literal_lzw(stored, code_size);
                    gif.insert(gif.end(), data.begin(), data.end());
                    gif.push_back(0x3b);
                } else {
                    // The bytes that hold the clear code and 25 colour codes, not all of the 26th.
                    const std::size_t bytes = (width * (DECODED + 1) + 7) / 8;
                    // Confirms that the 26th colour is incomplete. With 9-bit codes, 26 codes need
                    // 234 bits, so 30 bytes are kept, and their 240 bits are short of the 243 for
                    // one code more. With 12-bit codes it is 39 bytes, 312 bits against 324.
                    ASSERT_LT(bytes * 8, width * (DECODED + 2));
                    // All 42 codes fit in one block, so no length byte lies among the bytes
                    // counted here. The block's length still announces the full data, and the file
                    // ends inside it.
                    gif.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(DATA + bytes));
                }
                const std::vector<Rgba> reference = pixels_of(decode_gif(whole));
                const std::vector<Rgba> pixels = pixels_of(decode_gif(gif));
                // The first two stored rows are complete and the third has 5 pixels. In pass order
                // these are rows 0 and 2, then row 1.
                const std::vector<int> drawn_rows = interlaced ? std::vector<int>{0, 2} : std::vector<int>{0, 1};
                const int begun_row = interlaced ? 1 : 2;
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 10; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y * 10 + x);
                        const bool drawn = std::count(drawn_rows.begin(), drawn_rows.end(), y) != 0 || (y == begun_row && x < 5);
                        EXPECT_EQ(pixels[i], drawn ? reference[i] : CLEAR) << "x " << x << " y " << y;
                    }
                }
            }
        }
    }
}

TEST(DecodeGif, RefusesDamagedFiles) {
    const Bytes good = encode_gif({2, 2, PRIMARIES, {{0, 0, 2, 2, {0, 1, 2, 3}}}});
    // Patches the screen size at bytes 6 to 9, low byte first, and leaves the rest of the file as
    // it was.
    auto with_screen = [&](int width, int height) {
        Bytes b = good;
        b[6] = static_cast<std::uint8_t>(width);
        b[7] = static_cast<std::uint8_t>(width >> 8);
        b[8] = static_cast<std::uint8_t>(height);
        b[9] = static_cast<std::uint8_t>(height >> 8);
        return b;
    };
    // Header, screen, global map of 4 colours: the trailer right after it.
    Bytes no_image(good.begin(), good.begin() + 13 + 12);
    no_image.push_back(0x3b);
    Bytes unknown_record(good.begin(), good.begin() + 13 + 12);
    unknown_record.push_back(0x99);
    Bytes huge_frame_file(good.begin(), good.begin() + 13 + 12);
    // A frame of 65535 × 65535 pixels on the 2 × 2 screen, with two bytes of pixel data. The
    // screen alone would be acceptable, so the refusal has to come from the frame.
    const Bytes descriptor = {0x2c, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 2, 2, 0x4c, 0x01, 0, 0x3b};
    huge_frame_file.insert(huge_frame_file.end(), descriptor.begin(), descriptor.end());
    struct Case {
        const char* name;
        Bytes file;
    };
    // The lengths mark where each file stops: 9 bytes end inside the screen height, 17 inside the
    // second colour of the map, and 25 just after the map. The last differs from "no image" in
    // having no trailer.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not a GIF", [&] { Bytes b = good; b[0] = 'J'; return b; }()},
        {"truncated screen descriptor", Bytes(good.begin(), good.begin() + 9)},
        {"truncated colour map", Bytes(good.begin(), good.begin() + 17)},
        {"zero screen", with_screen(0, 0)},
        {"zero screen width", with_screen(0, 2)},
        {"huge screen", with_screen(65535, 65535)},
        {"no image", no_image},
        {"unknown record", unknown_record},
        {"huge frame", huge_frame_file},
        {"ends before the image", Bytes(good.begin(), good.begin() + 13 + 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decode_gif(c.file), DecodeError);
    }
}

// Every GIF of the picture corpus decodes or is refused as its manifest expects.
TEST(DecodeGif, Corpus) {
    // The lower bound makes the test fail if the manifest drops below 70 GIF rows, rather than
    // pass on fewer files.
    EXPECT_GE(testing::manifest_rows("gif").size(), 70u);
    testing::expect_corpus_outcomes("gif", [](FileBytes file) { return decode_gif(file); });
}

TEST(DecodeGif, CorpusSizes) {
    const std::filesystem::path root = TOLVANE_CORPUS_DIR;
    struct Case {
        const char* path;
        std::uint32_t width, height;
    };
    // 65535 is the largest size a 16-bit field can hold, so these two pictures test the widest and
    // the tallest screen.
    for (const Case& c : std::vector<Case>{{"gdk-pixbuf/gif-test-suite/max-width.gif", 65535, 1},
                                           {"gdk-pixbuf/gif-test-suite/max-height.gif", 1, 65535},
                                           {"gdk-pixbuf/gif-test-suite/image-outside-bg.gif", 2, 2},
                                           {"gif-test-suite/gifs/animated_loop_interlaced.gif", 100, 100}}) {
        SCOPED_TRACE(c.path);
        const Picture picture = decode_gif(tolvane::testing::read_file(root / c.path));
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
    }
}

}  // namespace
}  // namespace quantara
