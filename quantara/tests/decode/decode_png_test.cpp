/*
 * Encodes tiny PNG images with chosen colour types, palettes and transparency, decodes them and
 * compares layout and samples exactly, since PNG is lossless. Transparency in the file is expected
 * to turn into an alpha channel, and 16-bit samples to arrive as native integers. The refusal
 * tests alter or cut a valid file and expect DecodeError. The orientation test sends the same file
 * through the whole decode from memory and the streamed decode from disk. The last tests read
 * pictures from the corpus directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "exif_block.hpp"
#include "png_fixture.hpp"
#include "process_runner.hpp"
#include "corpus_manifest.hpp"
#include "picture_samples.hpp"

namespace quantara {
namespace {

using testing::samples_of;

using testing::encode_png;
using testing::PngImage;

TEST(DecodePng, EightBitLayoutsAreKept) {
    struct Case {
        std::uint8_t color_type;
        std::vector<std::uint8_t> rows;  // 2 × 1 pixels
        Layout layout;
    };
    const std::vector<Case> cases = {
        {SPNG_COLOR_TYPE_GRAYSCALE, {7, 200}, GREY8},
        {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, {7, 1, 200, 255}, GREY_ALPHA8},
        {SPNG_COLOR_TYPE_TRUECOLOR, {1, 2, 3, 4, 5, 6}, RGB8},
        {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8}, RGBA8},
    };
    for (const auto& c : cases) {
        // Widened to int because a std::uint8_t would print as a character in the trace.
        SCOPED_TRACE(int{c.color_type});
        // The initialiser gives width, height, colour type, bit depth, rows, palette and
        // transparency; the empty palette and nullopt leave the last two out.
        const Picture picture = decode_png(encode_png({2, 1, c.color_type, 8, c.rows, {}, std::nullopt}));
        EXPECT_EQ(picture.width(), 2u);
        EXPECT_EQ(picture.height(), 1u);
        EXPECT_EQ(picture.layout(), c.layout);
        EXPECT_EQ(samples_of<std::uint8_t>(picture), c.rows);
    }
}

TEST(DecodePng, SixteenBitStaysSixteenBitInNativeOrder) {
    struct Case {
        std::uint8_t color_type;
        int channels;
        Layout layout;
    };
    const std::vector<Case> cases = {
        {SPNG_COLOR_TYPE_GRAYSCALE, 1, GREY16},
        {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2, GREY_ALPHA16},
        {SPNG_COLOR_TYPE_TRUECOLOR, 3, RGB16},
        {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4, RGBA16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.color_type});
        // Two pixels; sample i holds 0x1234 + 0x0101 × i, written big-endian as the file has it.
        std::vector<std::uint8_t> rows;
        std::vector<std::uint16_t> expected;
        for (int i = 0; i < 2 * c.channels; ++i) {
            // The two bytes of a sample differ, so a missing swap shows: 0x1234 would come back as
            // 0x3412 on a little-endian machine. The largest value, the eighth sample of the
            // four-channel case, is 0x1234 + 0x0707 = 0x193B, well within 16 bits.
            const auto v = static_cast<std::uint16_t>(0x1234 + 0x0101 * i);
            expected.push_back(v);
            rows.push_back(static_cast<std::uint8_t>(v >> 8));
            rows.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        const Picture picture = decode_png(encode_png({2, 1, c.color_type, 16, rows, {}, std::nullopt}));
        EXPECT_EQ(picture.layout(), c.layout);
        EXPECT_EQ(samples_of<std::uint16_t>(picture), expected);
    }
}

TEST(DecodePng, PaletteGivesRgbOrRgbaWithTransparency) {
    const std::vector<spng_plte_entry> palette = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    // Indices in reverse order, so that output in palette order would not pass.
    const std::vector<std::uint8_t> indices = {1, 0};

    const Picture opaque = decode_png(encode_png({2, 1, SPNG_COLOR_TYPE_INDEXED, 8, indices, palette, std::nullopt}));
    EXPECT_EQ(opaque.layout(), RGB8);
    EXPECT_EQ(samples_of<std::uint8_t>(opaque), (std::vector<std::uint8_t>{40, 50, 60, 10, 20, 30}));

    spng_trns trns{};
    // The transparency table is shorter than the palette: it covers entry 0, with alpha 0. Entry 1
    // has no value there and comes out opaque, with alpha 255.
    trns.n_type3_entries = 1;
    trns.type3_alpha[0] = 0;
    const Picture keyed = decode_png(encode_png({2, 1, SPNG_COLOR_TYPE_INDEXED, 8, indices, palette, trns}));
    EXPECT_EQ(keyed.layout(), RGBA8);
    EXPECT_EQ(samples_of<std::uint8_t>(keyed), (std::vector<std::uint8_t>{40, 50, 60, 255, 10, 20, 30, 0}));
}

TEST(DecodePng, ColourKeyAddsAlpha) {
    spng_trns grey_key{};
    // The sample equal to the key gets alpha 0 and the other 255, while the keyed sample keeps its
    // value 7.
    grey_key.gray = 7;
    const Picture grey = decode_png(encode_png({2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {7, 200}, {}, grey_key}));
    EXPECT_EQ(grey.layout(), GREY_ALPHA8);
    EXPECT_EQ(samples_of<std::uint8_t>(grey), (std::vector<std::uint8_t>{7, 0, 200, 255}));

    spng_trns grey16_key{};
    // The key is compared at the full 16 bits, and opaque is 0xFFFF here, not 255.
    grey16_key.gray = 0x0102;
    const Picture grey16 =
        decode_png(encode_png({2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 16, {0x01, 0x02, 0xAB, 0xCD}, {}, grey16_key}));
    EXPECT_EQ(grey16.layout(), GREY_ALPHA16);
    EXPECT_EQ(samples_of<std::uint16_t>(grey16), (std::vector<std::uint16_t>{0x0102, 0, 0xABCD, 0xFFFF}));

    spng_trns rgb_key{};
    // The second pixel differs from the key in blue alone (4 against 3) and stays opaque: a match
    // needs all three channels.
    rgb_key.red = 1;
    rgb_key.green = 2;
    rgb_key.blue = 3;
    const Picture rgb = decode_png(encode_png({2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 8, {1, 2, 3, 1, 2, 4}, {}, rgb_key}));
    EXPECT_EQ(rgb.layout(), RGBA8);
    EXPECT_EQ(samples_of<std::uint8_t>(rgb), (std::vector<std::uint8_t>{1, 2, 3, 0, 1, 2, 4, 255}));
}

TEST(DecodePng, DamagedFilesAreRefused) {
    const std::vector<std::uint8_t> good =
        encode_png({4, 4, SPNG_COLOR_TYPE_GRAYSCALE, 8, std::vector<std::uint8_t>(16, 99), {}, std::nullopt});
    ASSERT_NO_THROW(decode_png(good));

    std::vector<std::uint8_t> bad_crc = good;
    // Index 29 is the first checksum byte: 8 bytes of signature, 4 of length, 4 of chunk type and
    // 13 of header data come before it.
    bad_crc[29] ^= 1;  // IHDR checksum
    EXPECT_THROW(decode_png(bad_crc), DecodeError);

    std::vector<std::uint8_t> bad_signature = good;
    bad_signature[1] = 'Q';
    EXPECT_THROW(decode_png(bad_signature), DecodeError);

    // The cuts leave nothing, the bare signature, a header chunk with one of its four checksum
    // bytes, and a file without its 12-byte end chunk and the 8 bytes before that.
    for (std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{30}, good.size() - 20}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(decode_png(FileBytes(good.data(), cut)), DecodeError);
    }
}

TEST(DecodePng, HugeHeaderIsRefusedBeforeAllocating) {
    std::vector<std::uint8_t> png =
        encode_png({1, 1, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, {1, 2, 3, 4}, {}, std::nullopt});
    // 100000 × 100000 × 4 is 40 billion bytes. The message is checked because a picture with too
    // little data could be refused for that reason instead.
    testing::patch_png_size(png, 100000, 100000);
    try {
        decode_png(png);
        FAIL() << "a 100000x100000 picture was accepted";
    } catch (const DecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("512 MiB"), std::string::npos) << error.what();
    }
    // Just past the limit at 4 bytes a pixel.
    testing::patch_png_size(png, 16384, 8193);
    // 16384 × 8192 × 4 is exactly 512 MiB, so this one extra row of 65536 bytes tests the edge of
    // the limit.
    EXPECT_THROW(decode_png(png), DecodeError);
}

// Every PNG of the picture corpus decodes or is refused as its manifest expects.
// Only an eXIf chunk before the image data counts, in the whole and the streamed decode alike;
// the picture is as stored.
TEST(DecodePng, OrientationComesFromExifBeforeTheImageData) {
    // The 18 samples of a 3 × 2 picture are all different, so a flip or rotation by the decoder
    // would change the comparison.
    const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const auto plain = testing::encode_png({3, 2, SPNG_COLOR_TYPE_TRUECOLOR, 8, rows, {}, std::nullopt});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::uint8_t expected;
    };
    // The last argument of with_png_chunk puts the chunk before (true) or after (false) the image
    // data. The big-endian case spells out its entry: tag 0x0112, type 3 (16-bit), one value, 8.
    // An orientation of 0 lies below the range 1 to 8 and gives 1.
    const std::vector<Case> cases = {
        {"none", plain, 1},
        {"before", testing::with_png_chunk(plain, "eXIf", testing::orientation_exif(6), true), 6},
        {"big-endian", testing::with_png_chunk(plain, "eXIf", testing::exif_block({{0x0112, 3, 1, 8}}, false), true), 8},
        {"after", testing::with_png_chunk(plain, "eXIf", testing::orientation_exif(6), false), 1},
        {"out of range", testing::with_png_chunk(plain, "eXIf", testing::orientation_exif(0), true), 1},
    };
    const tolvane::testing::ScratchDir dir;
    for (const Case& c : cases) {
        const Picture picture = decode_png(c.file);
        EXPECT_EQ(picture.orientation(), c.expected) << c.name;
        EXPECT_EQ(testing::samples_of(picture), rows) << c.name;
        tolvane::testing::write_file(dir / "oriented.png", c.file);
        const auto source = stream_png(std::make_unique<FileChunks>((dir / "oriented.png").string(), DECODE_MEMORY_LIMIT));
        // ASSERT, because the next line dereferences the source.
        ASSERT_NE(source, nullptr) << c.name;
        EXPECT_EQ(source->orientation(), c.expected) << c.name;
    }
}

TEST(DecodePng, Corpus) {
    // Fails when the manifest lists too few files for the corpus check to mean much.
    EXPECT_GT(testing::manifest_rows("png").size(), 100u);
    testing::expect_corpus_outcomes("png", [](FileBytes file) { return decode_png(file); });
}

TEST(DecodePng, AnimatedPngGivesItsDefaultImage) {
    const std::filesystem::path root = TOLVANE_CORPUS_DIR;
    const Picture animated = decode_png(tolvane::testing::read_file(root / "generated/apng/pil_anim_4frames.apng"));
    const Picture still = decode_png(tolvane::testing::read_file(root / "generated/apng/pil_anim_4frames.png"));
    // Two empty pictures would agree in width and height, so the comparison needs this first.
    EXPECT_FALSE(animated.empty());
    EXPECT_EQ(animated.width(), still.width());
    EXPECT_EQ(animated.height(), still.height());
}

}  // namespace
}  // namespace quantara
