/*
 * Builds small Radiance pictures in memory and checks what decode_hdr makes of them: float
 * samples, orientation, agreement between scanline encodings, and DecodeError for damaged input. A
 * test file is a header joined to pixel bytes, which are stored either four to a pixel or as
 * run-length scanlines. Decoded pictures are read back as interleaved floats, often reduced to the
 * red channel, where numbered pixels show their place directly. The last two tests read files from
 * the corpus directory instead and need it on disk.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "process_runner.hpp"
#include "corpus_manifest.hpp"
#include "picture_samples.hpp"

namespace quantara {
namespace {

using testing::samples_of;

using Bytes = std::vector<std::uint8_t>;
using Rgbe = std::array<std::uint8_t, 4>;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Taking the left side by value lets a chain such as header + row + row grow one temporary. Bytes
// is a std::vector, so argument-dependent lookup would not search this namespace: the operator has
// to stay visible from the tests by ordinary lookup.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The blank line after EXPOSURE closes the header, and pixel data starts right after the newline
// that ends the resolution. EXPOSURE=2.0 is there although the expected samples are unscaled, so a
// decoder that applied it would fail.
Bytes header(const std::string& resolution, const std::string& format = "32-bit_rle_rgbe",
             const std::string& signature = "#?RADIANCE") {
    return text_bytes(signature + "\n# test picture\nFORMAT=" + format + "\nEXPOSURE=2.0\n\n" + resolution + "\n");
}

// Writes no row marks, so where one row ends and the next begins follows from the resolution line
// alone.
Bytes flat(const std::vector<Rgbe>& pixels) {
    Bytes out;
    for (const Rgbe& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A new-style run-length scanline storing every channel as literals.
Bytes rle_literal_scanline(const std::vector<Rgbe>& pixels) {
    // The same byte serves as the low half of the scanline width and as the literal count. Counts
    // above 128 mean runs, so rows passed here must stay at 128 pixels or fewer.
    const auto length = static_cast<std::uint8_t>(pixels.size());
    Bytes out{2, 2, 0, length};
    // Channels are stored one after another, not pixel by pixel: eight pixels give 4 marker bytes,
    // then four groups of 1 + 8 bytes, 40 in total.
    for (std::size_t c = 0; c < 4; ++c) {
        out.push_back(length);
        for (const Rgbe& p : pixels) out.push_back(p[c]);
    }
    return out;
}

// The pixel values of a picture, rows from the top.
// Eight distinct pixels, value i + 1 in red with exponent 136 (so red reads exactly i + 1).
std::vector<Rgbe> numbered_pixels(std::size_t count) {
    std::vector<Rgbe> pixels;
    // Exponent 136 scales by 2^8, which cancels the division by 256. The cast wraps at 256, so the
    // numbers stay distinct and nonzero up to a count of 255.
    for (std::size_t i = 0; i < count; ++i) pixels.push_back({static_cast<std::uint8_t>(i + 1), 0, 0, 136});
    return pixels;
}

// Steps over three samples per pixel, so it suits RGB pictures without alpha. Errors in green or
// blue do not show in its result.
std::vector<float> reds_of(const Picture& picture) {
    std::vector<float> reds;
    const std::vector<float> all = samples_of<float>(picture);
    for (std::size_t i = 0; i < all.size(); i += 3) reds.push_back(all[i]);
    return reds;
}

TEST(DecodeHdr, RgbeBecomesLinearFloat) {
    // Mantissa / 256 × 2^(exponent − 128); exponent 0 is black whatever the mantissas.
    const Bytes file = header("-Y 1 +X 3") + flat({{128, 64, 0, 129}, {255, 1, 2, 0}, {1, 2, 4, 138}});
    // The first pixel gives 128 / 256 × 2 = 1 and 64 / 256 × 2 = 0.5; the last gives 1 / 256 ×
    // 1024 = 4. These values are exact in binary, which is why the test can compare floats for
    // equality.
    const Picture picture = decode_hdr(file);
    ASSERT_EQ(picture.layout(), RGB_F32);
    ASSERT_EQ(picture.width(), 3u);
    ASSERT_EQ(picture.height(), 1u);
    const std::vector<float> expected = {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 8.0f, 16.0f};
    EXPECT_EQ(samples_of<float>(picture), expected);
}

TEST(DecodeHdr, ScanlineEncodingsGiveTheSamePicture) {
    // 8 × 2 pixels: the shortest width that run-length scanlines may use.
    std::vector<Rgbe> row0 = numbered_pixels(8);
    std::vector<Rgbe> row1(8, Rgbe{9, 9, 9, 136});
    const Bytes resolution = header("-Y 2 +X 8");
    // Neither flat row can be taken for another encoding: they begin with 1, 0, 0 and 9, 9, 9, not
    // with the 2, 2 scanline marker or the 1, 1, 1 repeat mark.
    const Picture reference = decode_hdr(resolution + flat(row0) + flat(row1));

    // Second row as runs: 8 × value 9 in every channel.
    const Bytes runs = {2, 2, 0, 8, 128 + 8, 9, 128 + 8, 9, 128 + 8, 9, 128 + 8, 136};
    // Old-style repeats: one pixel, then (1, 1, 1, 7) for seven copies of it.
    const Bytes repeats = flat({{9, 9, 9, 136}, {1, 1, 1, 7}});
    // Old-style repeats counted in two bytes: (1, 1, 1, 3) then (1, 1, 1, 0) is 3 + 0 × 256.
    const Bytes long_repeats = flat({{9, 9, 9, 136}, {1, 1, 1, 3}, {1, 1, 1, 0}, {9, 9, 9, 136}, {1, 1, 1, 3}});

    // Three of the files change encoding between the rows, so the decoder has to choose per
    // scanline. In long_repeats the ordinary pixel in the middle resets the count scale: 1 + 3 + 0
    // + 1 + 3 = 8 pixels. Without the reset the last mark would stand for far more than three
    // copies and overrun the row.
    const std::vector<Bytes> files = {
        resolution + rle_literal_scanline(row0) + rle_literal_scanline(row1),
        resolution + rle_literal_scanline(row0) + runs,
        resolution + flat(row0) + repeats,
        resolution + flat(row0) + long_repeats,
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const Picture picture = decode_hdr(files[i]);
        ASSERT_EQ(picture.width(), 8u);
        ASSERT_EQ(picture.height(), 2u);
        EXPECT_EQ(samples_of<float>(picture), samples_of<float>(reference));
    }
    // Agreement between encodings would not reveal an error they share, so the reference itself is
    // held against fixed numbers.
    EXPECT_EQ(reds_of(reference), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9}));
}

TEST(DecodeHdr, TwoByteRepeatCountsScaleBy256) {
    // (1, 1, 1, 1) then (1, 1, 1, 1): 1 + 1 × 256 = 257 copies after the first pixel.
    const Bytes file = header("-Y 1 +X 258") + flat({{5, 0, 0, 136}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    // If the second mark were not scaled, the data would cover 1 + 1 + 1 = 3 of the 258 pixels and
    // the file would end too early.
    const Picture picture = decode_hdr(file);
    EXPECT_EQ(reds_of(picture), std::vector<float>(258, 5.0f));
}

TEST(DecodeHdr, EveryOrientationGivesTheSamePicture) {
    // The picture, 3 wide and 2 high, numbered 1..6 row by row from the top left.
    const std::vector<float> expected = {1, 2, 3, 4, 5, 6};
    auto px = [](int n) { return Rgbe{static_cast<std::uint8_t>(n), 0, 0, 136}; };
    struct Case {
        std::string resolution;
        std::vector<int> stored;  // picture numbers in file order
    };
    // The axis named first steps from scanline to scanline, the second runs along a scanline. -Y
    // goes down from the top and +X goes right. For "+X 3 +Y 2" the scanlines are columns from the
    // left, read upwards: 4, 1, then 5, 2, then 6, 3.
    const std::vector<Case> cases = {
        {"-Y 2 +X 3", {1, 2, 3, 4, 5, 6}},
        {"-Y 2 -X 3", {3, 2, 1, 6, 5, 4}},
        {"+Y 2 +X 3", {4, 5, 6, 1, 2, 3}},
        {"+Y 2 -X 3", {6, 5, 4, 3, 2, 1}},
        {"+X 3 -Y 2", {1, 4, 2, 5, 3, 6}},
        {"+X 3 +Y 2", {4, 1, 5, 2, 6, 3}},
        {"-X 3 -Y 2", {3, 6, 2, 5, 1, 4}},
        {"-X 3 +Y 2", {6, 3, 5, 2, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        std::vector<Rgbe> pixels;
        for (const int n : c.stored) pixels.push_back(px(n));
        const Picture picture = decode_hdr(header(c.resolution) + flat(pixels));
        // With X named first a scanline holds two pixels, yet the picture must still come out 3
        // wide and 2 high.
        ASSERT_EQ(picture.width(), 3u);
        ASSERT_EQ(picture.height(), 2u);
        EXPECT_EQ(reds_of(picture), expected);
    }
}

TEST(DecodeHdr, SignaturesAndHeaderVariants) {
    const Bytes pixels = flat({{128, 128, 128, 129}});
    const std::vector<Bytes> files = {
        header("-Y 1 +X 1", "32-bit_rle_rgbe", "#?RGBE") + pixels,
        // Carriage returns, no FORMAT line, blanks around the resolution numbers.
        text_bytes("#?RADIANCE\r\nEXPOSURE=1\r\n\r\n-Y  1  +X  1\r\n") + pixels,
    };
    // Both files must give 1.0: a missing FORMAT line is read as RGBE, and the differing EXPOSURE
    // values, 2.0 and 1, change nothing.
    for (const Bytes& file : files) {
        const Picture picture = decode_hdr(file);
        EXPECT_EQ(samples_of<float>(picture), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    }
}

TEST(DecodeHdr, XyzPixelsAreConvertedToRgb) {
    // Equal X, Y and Z is the white point: it stays grey in RGB.
    const Picture white = decode_hdr(header("-Y 1 +X 1", "32-bit_rle_xyze") + flat({{128, 128, 128, 129}}));
    for (const float v : samples_of<float>(white)) EXPECT_NEAR(v, 1.0f, 1e-4f);
    // Pure Y: a greenish colour with negative red and blue in these primaries.
    const Picture y = decode_hdr(header("-Y 1 +X 1", "32-bit_rle_xyze") + flat({{0, 128, 0, 129}}));
    const std::vector<float> rgb = samples_of<float>(y);
    // The stored pixel is X = 0, Y = 1, Z = 0, so the result is the Y column of the conversion
    // matrix itself. Negative values must come through unclamped.
    EXPECT_NEAR(rgb[0], -1.1668f, 1e-3f);
    EXPECT_NEAR(rgb[1], 1.9783f, 1e-3f);
    EXPECT_NEAR(rgb[2], -0.2519f, 1e-3f);
}

TEST(DecodeHdr, RefusesDamagedFiles) {
    // An intact scanline to cut from. Dropping its last 3 bytes leaves the exponent group with 5
    // of its 8 literals.
    const Bytes good_rle = header("-Y 1 +X 8") + rle_literal_scanline(numbered_pixels(8));
    struct Case {
        const char* name;
        Bytes file;
    };
    // Where a case has filler, it keeps a plain lack of data from being the obvious reason for
    // refusal: "trailing text" has 16 bytes for a one-pixel picture. 4294967296 is 2^32, which
    // would wrap to 0 in 32 bits. In "repeat count too large" the fourth mark is scaled by 256^3,
    // asking for 16777216 copies in a row of 8.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"wrong signature", text_bytes("#!RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n") + flat({{1, 2, 3, 4}})},
        {"no signature", text_bytes("FORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n") + flat({{1, 2, 3, 4}})},
        {"binary header", Bytes(348, 0)},
        {"header without end", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n")},
        {"header line without end", text_bytes("#?RADIANCE\n") + Bytes(10000, 'x')},
        {"unknown format", header("-Y 1 +X 1", "16-bit_rgb") + flat({{1, 2, 3, 4}})},
        {"no resolution line", header("")},
        {"resolution not a number", header("-Y abc +X 2") + Bytes(16, 0)},
        {"resolution with one axis", header("-Y 1") + Bytes(16, 0)},
        {"resolution with the same axis twice", header("-Y 1 +Y 1") + Bytes(16, 0)},
        {"resolution with trailing text", header("-Y 1 +X 1 x") + Bytes(16, 0)},
        {"zero width", header("-Y 1 +X 0")},
        {"resolution past 32 bits", header("-Y 1 +X 4294967296") + Bytes(16, 0)},
        {"huge size", header("-Y 100000 +X 100000") + Bytes(64, 0)},
        {"truncated flat pixels", header("-Y 2 +X 2") + flat({{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}})},
        {"truncated run-length scanline", Bytes(good_rle.begin(), good_rle.end() - 3)},
        {"run-length scanline of the wrong length", header("-Y 1 +X 8") + Bytes{2, 2, 0, 9} + Bytes(40, 1)},
        {"run past the scanline", header("-Y 1 +X 8") + Bytes{2, 2, 0, 8, 128 + 9, 1} + Bytes(40, 1)},
        {"literal past the scanline", header("-Y 1 +X 8") + Bytes{2, 2, 0, 8, 9} + Bytes(40, 1)},
        {"zero count", header("-Y 1 +X 8") + Bytes{2, 2, 0, 8, 0} + Bytes(40, 1)},
        {"repeat without a pixel", header("-Y 1 +X 2") + flat({{1, 1, 1, 1}, {1, 2, 3, 4}})},
        {"repeat past the scanline", header("-Y 1 +X 2") + flat({{5, 5, 5, 5}, {1, 1, 1, 2}})},
        {"repeat count too large", header("-Y 1 +X 8") + flat({{5, 5, 5, 5}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is not compared, but the type is: another exception, such as a failed
        // allocation for the huge size, fails the case.
        EXPECT_THROW(decode_hdr(c.file), DecodeError);
    }
}

// Every Radiance file of the picture corpus decodes or is refused as its manifest expects.
TEST(DecodeHdr, Corpus) {
    const auto rows = testing::manifest_rows("hdr");
    // Without a lower bound, a manifest with no matching rows would let the loop pass without
    // decoding anything.
    EXPECT_GE(rows.size(), 14u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const Bytes bytes = tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + row.path);
        if (row.expect == "bad") {
            EXPECT_THROW(decode_hdr(bytes), DecodeError);
        } else {
            // The optional variants (RGBE signature, bottom-up rows, XYZ pixels) are read too.
            EXPECT_FALSE(decode_hdr(bytes).empty());
        }
    }
}

TEST(DecodeHdr, CorpusEncodingsAgree) {
    // The right operand is made a path so that / joins paths; two plain string literals would not
    // compile here.
    const std::filesystem::path root = TOLVANE_CORPUS_DIR / std::filesystem::path("generated/hdr");
    const Picture flat_file = decode_hdr(tolvane::testing::read_file(root / "flat_uncompressed.hdr"));
    EXPECT_EQ(flat_file.width(), 48u);
    EXPECT_EQ(flat_file.height(), 16u);
    for (const char* name : {"new_rle.hdr", "orientation_plusY.hdr", "rgbe_magic.hdr"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(samples_of<float>(decode_hdr(tolvane::testing::read_file(root / name))), samples_of<float>(flat_file));
    }
    // Width and height differ and are both odd, so swapped or rounded dimensions would show.
    const Picture odd = decode_hdr(tolvane::testing::read_file(root / "rgb37x23_im.hdr"));
    EXPECT_EQ(odd.width(), 37u);
    EXPECT_EQ(odd.height(), 23u);
}

}  // namespace
}  // namespace quantara
