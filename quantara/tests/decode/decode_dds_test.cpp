/*
 * Checks decode_dds on small textures assembled byte by byte and on files from a corpus. A
 * PixelFormat describes how the pixels are stored, make_dds turns it into a header followed by the
 * pixel data, and the tests read single texels of the decoded picture back with pixel() or all of
 * them with pixels_of(). The block helpers produce compressed data whose texels can be worked out
 * by hand. Damaged files are made by patching or cutting a good one, and they must end in a
 * DecodeError.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "process_runner.hpp"
#include "corpus_manifest.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// Flags of the pixel format, joined with | where a format needs two. The alpha mask counts only
// together with ALPHAPIXELS: one of the cases below sets the mask without the flag and expects
// alpha 255.
constexpr std::uint32_t ALPHAPIXELS = 0x1;
constexpr std::uint32_t FOURCC = 0x4;
constexpr std::uint32_t RGB = 0x40;
constexpr std::uint32_t LUMINANCE = 0x20000;

// Overwrites four bytes in place, lowest byte first, so 0x1007 is stored as 07 10 00 00. The
// buffer must already reach to at + 4, because nothing here checks or extends it.
void put32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The defaults describe a plain DXT1 texture. When dxgi is set, make_dds writes "DX10" as the code
// whatever fourcc holds, and the real format is then named in the extended header.
struct PixelFormat {
    std::uint32_t flags = FOURCC;
    std::string fourcc = "DXT1";
    std::uint32_t bit_count = 0;
    std::array<std::uint32_t, 4> masks{};  // R, G, B, A
    std::optional<std::uint32_t> dxgi;     // adds the extended header
    std::uint32_t alpha_mode = 0;          // of the extended header: 1 straight, 2 premultiplied
};

// These three helpers fill PixelFormat by position, so a change to the order of its members has to
// be repeated here. Members left out keep their defaults, such as alpha mode 0.
PixelFormat compressed(const std::string& fourcc) { return {FOURCC, fourcc, 0, {}, std::nullopt}; }
PixelFormat extended(std::uint32_t dxgi, std::uint32_t alpha_mode = 0) { return {FOURCC, "DX10", 0, {}, dxgi, alpha_mode}; }
PixelFormat masked(std::uint32_t flags, std::uint32_t bit_count, std::array<std::uint32_t, 4> masks) {
    return {flags, "", bit_count, masks, std::nullopt};
}

// A DDS file: magic, 124-byte header, the extended header if asked for, then `data`.
Bytes make_dds(std::uint32_t width, std::uint32_t height, const PixelFormat& format, const Bytes& data) {
    // 128 bytes are the 4 of the magic and the 124 of the header. The offsets below count from the
    // start of the file, so they are 4 higher than offsets within the header.
    Bytes out(128, 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    put32(out, 4, 124);
    put32(out, 8, 0x1007);  // caps, height, width, pixel format
    put32(out, 12, height);
    put32(out, 16, width);
    put32(out, 76, 32);
    put32(out, 80, format.flags);
    const std::string code = format.dxgi ? "DX10" : format.fourcc;
    // Copies at most four characters; a shorter code leaves the remaining bytes zero.
    for (std::size_t i = 0; i < 4 && i < code.size(); ++i) out[84 + i] = static_cast<std::uint8_t>(code[i]);
    put32(out, 88, format.bit_count);
    // The four masks lie side by side at offsets 92, 96, 100 and 104, in the order red, green,
    // blue, alpha.
    for (std::size_t i = 0; i < 4; ++i) put32(out, 92 + 4 * i, format.masks[i]);
    put32(out, 108, 0x1000);
    // The extended header adds 20 bytes between the header and the pixels, so the data starts at
    // offset 148 instead of 128.
    if (format.dxgi) {
        Bytes extra(20, 0);
        put32(extra, 0, *format.dxgi);
        put32(extra, 4, 3);  // 2D texture
        put32(extra, 12, 1);
        put32(extra, 16, format.alpha_mode);
        out.insert(out.end(), extra.begin(), extra.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Steps four bytes per texel, so the picture must have four 8-bit samples per pixel. The
// coordinates must lie inside the picture.
Rgba pixel(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = picture.row<std::uint8_t>(y) + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The texels come row by row from the top, so texel (x, y) is at index y × width + x.
std::vector<Rgba> pixels_of(const Picture& picture) {
    std::vector<Rgba> all;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        for (std::uint32_t x = 0; x < picture.width(); ++x) all.push_back(pixel(picture, x, y));
    }
    return all;
}

// Colour half of a block: the two end points, indices 0, 1, 2, 3 along every row.
Bytes colour_block(std::uint16_t c0, std::uint16_t c1) {
    // End points are stored low byte first. The byte 0xe4 is 11 10 01 00 in binary, and the lowest
    // two bits belong to the leftmost texel, which gives the indices 0, 1, 2, 3. The order of the
    // end points matters in BC1: a first one above the second selects four colours, otherwise
    // three and transparent black.
    return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8), 0xe4, 0xe4, 0xe4, 0xe4};
}

// A block of one colour: the second end point is black, every index 0.
Bytes solid_block(std::uint16_t c) { return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), 0, 0, 0, 0, 0, 0}; }

// Full red and full blue in 5-6-5 bits. As a number RED is greater than BLUE, so colour_block(RED,
// BLUE) selects the four-colour mode and the swapped call the three-colour one.
constexpr std::uint16_t RED = 0xf800;
constexpr std::uint16_t BLUE = 0x001f;

// Joins the parts of a block in file order. The alpha half comes first in BC2 and BC3, so it must
// be the left operand.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DecodeDds, Bc1FourAndThreeColourBlocks) {
    const Picture four = decode_dds(make_dds(4, 4, compressed("DXT1"), colour_block(RED, BLUE)));
    ASSERT_EQ(four.layout(), RGBA8);
    ASSERT_EQ(four.width(), 4u);
    ASSERT_EQ(four.height(), 4u);
    // The two middle colours lie a third of the way from each end point: texel 2 is (2 × red +
    // blue) / 3 = (170, 0, 85) and texel 3 is the reverse. Checking each row shows that each index
    // byte is used for its own row.
    for (std::uint32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(pixel(four, 0, y), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixel(four, 1, y), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(pixel(four, 2, y), (Rgba{170, 0, 85, 255}));
        EXPECT_EQ(pixel(four, 3, y), (Rgba{85, 0, 170, 255}));
    }
    // First end point not above the second: the midpoint and transparent black.
    const Picture three = decode_dds(make_dds(4, 4, compressed("DXT1"), colour_block(BLUE, RED)));
    EXPECT_EQ(pixel(three, 0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(three, 1, 0), (Rgba{255, 0, 0, 255}));
    // The midpoint of 0 and 255 is 127.5, and the expected value is rounded down.
    EXPECT_EQ(pixel(three, 2, 0), (Rgba{127, 0, 127, 255}));
    EXPECT_EQ(pixel(three, 3, 0), (Rgba{0, 0, 0, 0}));
}

TEST(DecodeDds, Bc2AndBc3Alpha) {
    // Explicit 4-bit alpha: texel i has alpha nibble i (× 17). The colour half is always in
    // four-colour mode, even with the end points in three-colour order.
    Bytes nibbles;
    // Two texels share a byte, the even one in the low nibble: for i = 1 the byte is 2 | 3 << 4 =
    // 0x32, which holds texels 2 and 3.
    for (int i = 0; i < 8; ++i) nibbles.push_back(static_cast<std::uint8_t>((2 * i) | (2 * i + 1) << 4));
    const Picture bc2 = decode_dds(make_dds(4, 4, compressed("DXT3"), nibbles + colour_block(BLUE, RED)));
    // Multiplying by 17 spreads 0..15 evenly over 0..255, so texel 15 is fully opaque.
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(pixel(bc2, i % 4, i / 4)[3], i * 17);
    // Texel 3 has index 3 and alpha 3 × 17 = 51. Its colour is (blue + 2 × red) / 3 = (170, 0,
    // 85); in three-colour mode it would have been black.
    EXPECT_EQ(pixel(bc2, 3, 0), (Rgba{170, 0, 85, 51}));

    // Interpolated alpha, eight levels (a0 > a1): indices 0..7 on the first row pair.
    // 3-bit indices 0,1,2,3,4,5,6,7 then zeros: bits packed little-endian.
    const Bytes alpha8 = {210, 70, 0x88, 0xc6, 0xfa, 0, 0, 0};
    const Picture eight = decode_dds(make_dds(4, 4, compressed("DXT5"), alpha8 + colour_block(RED, BLUE)));
    // Indices 0 and 1 give the end points themselves and the others go down from the first to the
    // second in sevenths: index 2 is (6 × 210 + 70) / 7 = 190, then 20 less each time. The list is
    // therefore not in descending order.
    const std::array<std::uint8_t, 8> levels8 = {210, 70, 190, 170, 150, 130, 110, 90};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(pixel(eight, i % 4, i / 4)[3], levels8[i]);
    // Six levels plus 0 and 255 (a0 <= a1).
    const Bytes alpha6 = {50, 100, 0x88, 0xc6, 0xfa, 0, 0, 0};
    const Picture six = decode_dds(make_dds(4, 4, compressed("DXT5"), alpha6 + colour_block(RED, BLUE)));
    // With six levels the steps are fifths: index 2 is (4 × 50 + 100) / 5 = 60. Indices 6 and 7 no
    // longer interpolate but stand for 0 and 255.
    const std::array<std::uint8_t, 8> levels6 = {50, 100, 60, 70, 80, 90, 0, 255};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(pixel(six, i % 4, i / 4)[3], levels6[i]);
}

TEST(DecodeDds, PremultipliedFormatsAreUndone) {
    // DXT2: colour times alpha; alpha 8 × 17 = 136 on every texel, colour (85, 0, 170) stored:
    // 85 × 255 / 136 = 159.4, and blue is capped at 255.
    const Bytes alpha(8, 0x88);
    const Picture picture = decode_dds(make_dds(4, 4, compressed("DXT2"), alpha + colour_block(RED, BLUE)));
    EXPECT_EQ(pixel(picture, 3, 0), (Rgba{159, 0, 255, 136}));

    // DXT4 with alpha 0 everywhere (both end points 0, every index 0): the colour becomes black.
    const Picture clear = decode_dds(make_dds(4, 4, compressed("DXT4"), Bytes(8, 0) + colour_block(RED, BLUE)));
    // Texel 1 is blue in the colour half, so black here shows that the colour was cleared and not
    // just left as stored. There is no alpha to divide by.
    EXPECT_EQ(pixel(clear, 1, 0), (Rgba{0, 0, 0, 0}));

    // Uncompressed R8G8B8A8 in an extended header: only the premultiplied alpha mode divides;
    // 100 × 255 / 128 = 199.2, 50 × 255 / 128 = 99.6, 200 × 255 / 128 is capped.
    const Bytes two = {100, 50, 200, 128, 9, 9, 9, 0};
    // The second pixel stores colour 9 with alpha 0. As premultiplied data it becomes black, while
    // the straight mode below must keep the 9s.
    const Picture premultiplied = decode_dds(make_dds(2, 1, extended(28, 2), two));
    EXPECT_EQ(pixel(premultiplied, 0, 0), (Rgba{199, 100, 255, 128}));
    EXPECT_EQ(pixel(premultiplied, 1, 0), (Rgba{0, 0, 0, 0}));
    const Picture straight = decode_dds(make_dds(2, 1, extended(28, 1), two));
    EXPECT_EQ(pixel(straight, 0, 0), (Rgba{100, 50, 200, 128}));
    EXPECT_EQ(pixel(straight, 1, 0), (Rgba{9, 9, 9, 0}));

    // BC3 in an extended header marked premultiplied is read like DXT4.
    const Picture bc3 = decode_dds(make_dds(4, 4, extended(77, 2), Bytes{136, 136, 0, 0, 0, 0, 0, 0} + colour_block(RED, BLUE)));
    // Both alpha end points are 136, so the texel has the same alpha and stored colour as in the
    // DXT2 case and must give the same result.
    EXPECT_EQ(pixel(bc3, 3, 0), (Rgba{159, 0, 255, 136}));
}

TEST(DecodeDds, PartialBlocksAtTheEdges) {
    // 5 × 5: 2 × 2 blocks, each of one colour (all indices 0).
    const std::array<std::uint16_t, 4> colours = {RED, BLUE, 0x07e0, 0xffff};
    Bytes data;
    for (const std::uint16_t c : colours) data = data + solid_block(c);
    const Picture picture = decode_dds(make_dds(5, 5, compressed("DXT1"), data));
    ASSERT_EQ(picture.width(), 5u);
    ASSERT_EQ(picture.height(), 5u);
    // Texel (3, 3) is the last one of the first block, and the three below it are taken from the
    // other blocks. A decoder that placed blocks by whole-block widths or mixed up their order
    // would fail here.
    EXPECT_EQ(pixel(picture, 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(picture, 4, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(picture, 0, 4), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(picture, 4, 4), (Rgba{255, 255, 255, 255}));
}

TEST(DecodeDds, UncompressedChannelMasks) {
    // Each case is a picture of two pixels in one row, so the data holds two pixels with no
    // padding after them, even at 24 bits.
    struct Case {
        const char* name;
        PixelFormat format;
        Bytes data;  // two pixels
        std::array<Rgba, 2> expected;
    };
    // Pixels are little-endian and their fields are scaled to 0..255 with rounding. In the 565
    // case the bytes 1f 04 form 0x041f: green is 32 of 63, or 129.5, so 130, and blue is 31 of 31,
    // so 255. In the 1555 case 0x03e0 is full green with its alpha bit clear, so alpha is 0.
    // Luminance is read through the first mask and repeated in red, green and blue.
    const std::vector<Case> cases = {
        {"24-bit BGR", masked(RGB, 24, {0xff0000, 0xff00, 0xff, 0}), {1, 2, 3, 4, 5, 6}, {{{3, 2, 1, 255}, {6, 5, 4, 255}}}},
        {"32-bit BGRA", masked(RGB | ALPHAPIXELS, 32, {0xff0000, 0xff00, 0xff, 0xff000000}),
         {1, 2, 3, 4, 5, 6, 7, 8}, {{{3, 2, 1, 4}, {7, 6, 5, 8}}}},
        {"32-bit RGBA", masked(RGB | ALPHAPIXELS, 32, {0xff, 0xff00, 0xff0000, 0xff000000}),
         {1, 2, 3, 4, 5, 6, 7, 8}, {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"32-bit alpha mask without the alpha flag", masked(RGB, 32, {0xff0000, 0xff00, 0xff, 0xff000000}),
         {1, 2, 3, 4, 5, 6, 7, 8}, {{{3, 2, 1, 255}, {7, 6, 5, 255}}}},
        {"16-bit 565", masked(RGB, 16, {0xf800, 0x07e0, 0x001f, 0}), {0x00, 0xf8, 0x1f, 0x04},
         {{{255, 0, 0, 255}, {0, 130, 255, 255}}}},
        {"16-bit 1555", masked(RGB | ALPHAPIXELS, 16, {0x7c00, 0x03e0, 0x001f, 0x8000}), {0x00, 0xfc, 0xe0, 0x03},
         {{{255, 0, 0, 255}, {0, 255, 0, 0}}}},
        {"8-bit luminance", masked(LUMINANCE, 8, {0xff, 0, 0, 0}), {7, 200}, {{{7, 7, 7, 255}, {200, 200, 200, 255}}}},
        {"16-bit luminance and alpha", masked(LUMINANCE | ALPHAPIXELS, 16, {0xff, 0, 0, 0xff00}), {7, 9, 200, 0},
         {{{7, 7, 7, 9}, {200, 200, 200, 0}}}},
        {"extended header R8G8B8A8", extended(28), {1, 2, 3, 4, 5, 6, 7, 8}, {{{1, 2, 3, 4}, {5, 6, 7, 8}}}},
        {"extended header B8G8R8X8", extended(88), {1, 2, 3, 4, 5, 6, 7, 8}, {{{3, 2, 1, 255}, {7, 6, 5, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = decode_dds(make_dds(2, 1, c.format, c.data));
        ASSERT_EQ(picture.width(), 2u);
        ASSERT_EQ(picture.height(), 1u);
        EXPECT_EQ(pixel(picture, 0, 0), c.expected[0]);
        EXPECT_EQ(pixel(picture, 1, 0), c.expected[1]);
    }
}

TEST(DecodeDds, ExtendedHeaderAndFourccGiveTheSamePicture) {
    // The same alpha half as the eight-level one above: the first eight texels have indices 0 to
    // 7, and index 2 stands for 190.
    const Bytes alpha = {210, 70, 0x88, 0xc6, 0xfa, 0, 0, 0};
    const Bytes block = alpha + colour_block(RED, BLUE);
    struct Case {
        const char* fourcc;
        std::uint32_t dxgi;
        Bytes data;
    };
    // Each row names one format twice, by its FourCC and by its number in the extended header. The
    // single-channel format takes one 8-byte block and the two-channel format takes two.
    const std::vector<Case> cases = {
        {"DXT1", 71, colour_block(RED, BLUE)},
        {"DXT3", 74, block},
        {"DXT5", 77, block},
        {"ATI1", 80, alpha},
        {"ATI2", 83, alpha + alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fourcc);
        const Picture legacy = decode_dds(make_dds(4, 4, compressed(c.fourcc), c.data));
        const Picture modern = decode_dds(make_dds(4, 4, extended(c.dxgi), c.data));
        // This shows that the two headers lead to the same result; whether the result is right is
        // left to the tests with worked values.
        EXPECT_EQ(pixels_of(legacy), pixels_of(modern));
    }
    // One channel as grey, two as red and green.
    EXPECT_EQ(pixel(decode_dds(make_dds(4, 4, compressed("BC4U"), alpha)), 2, 0), (Rgba{190, 190, 190, 255}));
    // Texel 2 has index 2, so red is 190. The second channel's block is all zero, which makes
    // green 0, and blue has no source and is 0 too.
    EXPECT_EQ(pixel(decode_dds(make_dds(4, 4, compressed("BC5U"), alpha + Bytes(8, 0))), 2, 0), (Rgba{190, 0, 0, 255}));
}

TEST(DecodeDds, ReadsOnlyTheTopLevel) {
    // A 4 × 4 red level followed by a 2 × 2 and a 1 × 1 level of another colour.
    Bytes file = make_dds(4, 4, compressed("DXT1"), solid_block(RED) + solid_block(BLUE) + solid_block(BLUE));
    // Offset 28 holds the number of mipmap levels. The two small levels still take a whole 8-byte
    // block each, and both are blue, so reading the wrong level would show.
    put32(file, 28, 3);
    const Picture picture = decode_dds(file);
    for (const Rgba& p : pixels_of(picture)) EXPECT_EQ(p, (Rgba{255, 0, 0, 255}));
}

TEST(DecodeDds, RefusesDamagedFiles) {
    // 8 × 8 texels are 2 × 2 blocks of 8 bytes, exactly the 32 bytes of data given, so one byte
    // fewer is already too short.
    const Bytes good = make_dds(8, 8, compressed("DXT1"), Bytes(32, 0));
    // Works on a copy, so `good` stays intact for the cases that follow.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        put32(b, at, value);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // The size cases cover several ways to get the needed length wrong. Height 12 needs 3 × 2
    // blocks, 48 bytes, where 32 are present. 100000 × 100000 texels do not fit in 32 bits. For
    // 0xffffffff, adding 3 to round up to whole blocks would wrap to 2 in 32 bits and ask for no
    // blocks at all. The uncompressed picture needs 4 × 4 × 4 = 64 bytes and gets 63, and the cut
    // extended header ends at 130 bytes instead of 148.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"wrong magic", [&] { Bytes b = good; b[2] = 'X'; return b; }()},
        {"header only", Bytes(good.begin(), good.begin() + 128)},
        {"truncated header", Bytes(good.begin(), good.begin() + 90)},
        {"truncated blocks", Bytes(good.begin(), good.end() - 1)},
        {"wrong header size", patched(4, 100)},
        {"zero width", patched(16, 0)},
        {"zero height", patched(12, 0)},
        {"huge size", [&] { Bytes b = patched(12, 100000); put32(b, 16, 100000); return b; }()},
        {"largest size", [&] { Bytes b = patched(12, 0xffffffff); put32(b, 16, 0xffffffff); return b; }()},
        {"size just over the file", patched(12, 12)},
        {"unknown FourCC", make_dds(4, 4, compressed("XYZ9"), Bytes(16, 0))},
        {"unknown extended format", make_dds(4, 4, extended(2), Bytes(256, 0))},
        {"truncated extended header", [] { Bytes b = make_dds(4, 4, extended(71), {}); b.resize(130); return b; }()},
        {"no pixel format flags", make_dds(1, 1, masked(0, 32, {0xff, 0, 0, 0}), Bytes(4, 0))},
        {"12-bit pixels", make_dds(1, 1, masked(RGB, 12, {0xf00, 0xf0, 0xf, 0}), Bytes(4, 0))},
        {"mask wider than the pixel", make_dds(1, 1, masked(RGB, 16, {0xf0000, 0xf0, 0xf, 0}), Bytes(4, 0))},
        {"mask with a gap", make_dds(1, 1, masked(RGB, 32, {0xf0f, 0xf0, 0, 0}), Bytes(4, 0))},
        {"truncated uncompressed rows", make_dds(4, 4, masked(RGB, 32, {0xff, 0xff00, 0xff0000, 0}), Bytes(63, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decode_dds(c.file), DecodeError);
    }
}

// An unknown FourCC is named in the refusal: as text when it is printable, else as the number in
// hexadecimal (older writers store a format number there: 113 is 16-bit float RGBA).
TEST(DecodeDds, RefusalNamesTheFourcc) {
    struct Case {
        std::uint32_t code;
        const char* shown;
    };
    // The code is stored low byte first, so 0x395A5958 lies in the file as 58 59 5A 39, the
    // letters XYZ9. In 0x80414243 three bytes are printable but 0x80 is not, and one such byte is
    // enough to show the whole code as a number, padded to eight digits.
    for (const Case& c : std::vector<Case>{{0x39'5A'59'58, "\"XYZ9\""}, {113, "0x00000071"}, {0x80'41'42'43, "0x80414243"}}) {
        Bytes file = make_dds(4, 4, compressed("XYZ9"), Bytes(16, 0));
        // Offset 84 is the FourCC field, so this replaces the XYZ9 written by make_dds.
        put32(file, 84, c.code);
        try {
            (void)decode_dds(file);
            // Unlike FAIL(), this does not leave the test, so the remaining codes are still tried.
            ADD_FAILURE() << c.shown << " was accepted";
        } catch (const DecodeError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("DDS FourCC ") + c.shown + " is not supported");
        }
    }
}

// Every DDS file of the picture corpus decodes or is refused as its manifest expects.
TEST(DecodeDds, Corpus) {
    const auto rows = testing::manifest_rows("dds");
    // A minimum count keeps the test from passing on a manifest that is empty or was cut short.
    EXPECT_GE(rows.size(), 25u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const Bytes bytes = tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + row.path);
        // Stricter than the BMP corpus test: whatever is not marked `bad` has to decode. A
        // DecodeError from such a file is not caught here, so it fails the test and the later rows
        // are not reached.
        if (row.expect == "bad") {
            EXPECT_THROW(decode_dds(bytes), DecodeError);
        } else {
            // The optional variants (BC4, BC5, uncompressed RGBA) are read too.
            EXPECT_FALSE(decode_dds(bytes).empty());
        }
    }
}

TEST(DecodeDds, CorpusSizesAndAlpha) {
    const std::filesystem::path root = TOLVANE_CORPUS_DIR;
    struct Case {
        const char* path;
        std::uint32_t width, height;
    };
    // Three of the pictures have sides that are not multiples of four: 317 = 79 × 4 + 1 takes 80
    // blocks, 319 leaves three texels over, 37 leaves one and 23 leaves three. The decoded size
    // must be the header's, not the size rounded up to blocks.
    for (const Case& c : std::vector<Case>{{"tacentview/DDS/BC1DXT1_RGB_Modern_317x177.dds", 317, 177},
                                           {"tacentview/DDS/BC1DXT1_RGB_Modern_319x179.dds", 319, 179},
                                           {"generated/dds/nvtt_bc3_dxt5_37x23.dds", 37, 23},
                                           {"tacentview/DDS/BC1DXT1A_RGBA_Legacy.dds", 1280, 720}}) {
        SCOPED_TRACE(c.path);
        const Picture picture = decode_dds(tolvane::testing::read_file(root / c.path));
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
    }
    // The 1-bit alpha texture has see-through texels, the opaque one has none.
    auto count_transparent = [](const Picture& picture) {
        int count = 0;
        // Counts texels whose alpha is exactly 0; the comparison adds 1 or 0. In BC1 such texels
        // come from index 3 of a three-colour block.
        for (const Rgba& p : pixels_of(picture)) count += p[3] == 0;
        return count;
    };
    EXPECT_GT(count_transparent(decode_dds(tolvane::testing::read_file(root / "generated/dds/nvtt_bc1a_dxt1_alpha.dds"))), 0);
    EXPECT_EQ(count_transparent(decode_dds(tolvane::testing::read_file(root / "generated/dds/nvtt_bc1_dxt1.dds"))), 0);
}

}  // namespace
}  // namespace quantara
