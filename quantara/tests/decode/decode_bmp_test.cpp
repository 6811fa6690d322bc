/*
 * Checks decode_bmp against BMP files built in memory and against a corpus on disk. One table
 * pairs a file with the size, layout and samples it must give; the other pairs a file with a piece
 * of the text its DecodeError must carry. The tables build their files from the header helpers
 * here and the fixture functions, joining header, palette or masks, and pixel rows in file order.
 * The remaining tests shorten a file byte by byte, hold the corpus to its manifest, and compare
 * pictures that differ in how they are stored. The tests share no mutable state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoders.hpp"
#include "dib_fixtures.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using namespace quantara::testing;

// The expected samples run from the top row down, with no row padding, three per pixel for RGB8
// and four for RGBA8. BMP rows are normally stored bottom first and blue first, so file bytes and
// expected values often look reversed: stored rows {3, 2, 1} and {6, 5, 4} must give 4, 5, 6, 1,
// 2, 3.
struct DecodeCase {
    const char* name;
    Bytes file;
    std::uint32_t width;
    std::uint32_t height;
    Layout layout;
    Bytes expected;
};

// The size argument selects the header variant under test, from 12 bytes up to 124, and a negative
// height marks a top-down picture. Fields not named here stay as InfoHeader initialises them;
// with_masks and with_colours change two more.
InfoHeader header(std::int32_t width, std::int32_t height, std::uint16_t bit_count, std::uint32_t compression = 0,
                  std::uint32_t size = 40) {
    InfoHeader h;
    h.size = size;
    h.width = width;
    h.height = height;
    h.bit_count = bit_count;
    h.compression = compression;
    return h;
}

// The masks go in the order red, green, blue, alpha. They suit the larger headers, which hold
// masks themselves; for a 40-byte header the cases put masks() after the header instead.
InfoHeader with_masks(InfoHeader h, std::array<std::uint32_t, 4> m) {
    h.masks = m;
    return h;
}

// Sets the number of palette entries the header claims, which need not match the palette that
// follows. The refusal table uses that to claim 0x12341234 entries while supplying one.
InfoHeader with_colours(InfoHeader h, std::uint32_t used) {
    h.colours_used = used;
    return h;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Indexed pixels are packed from the high bits down: in the first case 0xA0 starts
// with bits 1, 0, 1, which is blue, red, blue, and 0x40 starts with 0, 1, 0. The second stored row
// is the top one, so the expected samples begin red, blue, red.
const std::vector<DecodeCase>& decode_cases() {
    // Masked fields are read from a little-endian pixel and scaled to 0..255 with rounding. In the
    // 10_10_10_2 case the bytes 00 00 F8 7F form 0x7FF80000: red is 1023 of 1023, so 255; green is
    // 512 of 1023, or 127.6, so 128; blue is 0; alpha is 1 of 3, so 85. In the 565 case, blue 16
    // of 31 is 131.6 and becomes 132.
    static const std::vector<DecodeCase> cases = {
        {"one_bit_bottom_up_rows_padded",
         bmp_file(concat({info_header(header(3, 2, 1)), palette({{255, 0, 0}, {0, 0, 255}})}), rows({{0xA0}, {0x40}})),
         3, 2, RGB8, {255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255}},
        {"two_bit",
         bmp_file(concat({info_header(header(3, 1, 2)), palette({{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}})}),
                  rows({{0xE4}})),
         3, 1, RGB8, {255, 255, 255, 170, 170, 170, 85, 85, 85}},
        {"four_bit_top_down_index_past_palette_is_black",
         bmp_file(concat({info_header(with_colours(header(3, -2, 4), 3)), palette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}})}),
                  rows({{0x01, 0x20}, {0x25, 0x00}})),
         3, 2, RGB8, {10, 20, 30, 40, 50, 60, 70, 80, 90, 70, 80, 90, 0, 0, 0, 10, 20, 30}},
        {"eight_bit_colours_used",
         bmp_file(concat({info_header(with_colours(header(2, 1, 8), 2)), palette({{1, 2, 3}, {4, 5, 6}})}), rows({{1, 0}})),
         2, 1, RGB8, {4, 5, 6, 1, 2, 3}},
        {"twelve_byte_header_short_palette",
         bmp_file(concat({info_header(header(2, 1, 8, 0, 12)), palette({{1, 2, 3}, {4, 5, 6}}, 3)}), rows({{1, 0}})),
         2, 1, RGB8, {4, 5, 6, 1, 2, 3}},
        {"sixteen_byte_two_dimensional_header",
         bmp_file(concat({info_header(header(2, 1, 8, 0, 16)), palette({{1, 2, 3}, {4, 5, 6}})}), rows({{1, 0}})),
         2, 1, RGB8, {4, 5, 6, 1, 2, 3}},
        {"sixteen_bit_default_555",
         bmp_file(info_header(header(3, 1, 16)), rows({{0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00}})),
         3, 1, RGB8, {255, 255, 255, 255, 0, 0, 0, 0, 255}},
        {"sixteen_bit_565_masks_after_header",
         bmp_file(concat({info_header(header(3, 1, 16, 3)), masks({0xF800, 0x07E0, 0x001F})}),
                  rows({{0xFF, 0xFF, 0xE0, 0x07, 0x10, 0x00}})),
         3, 1, RGB8, {255, 255, 255, 0, 255, 0, 0, 0, 132}},
        {"twenty_four_bit_bottom_up",
         bmp_file(info_header(header(1, 2, 24)), rows({{3, 2, 1}, {6, 5, 4}})),
         1, 2, RGB8, {4, 5, 6, 1, 2, 3}},
        {"thirty_two_bit_without_masks_ignores_fourth_byte",
         bmp_file(info_header(header(2, 1, 32)), rows({{3, 2, 1, 0x80, 6, 5, 4, 0xFF}})),
         2, 1, RGB8, {1, 2, 3, 4, 5, 6}},
        {"v5_masks_in_unusual_order_with_alpha",
         bmp_file(info_header(with_masks(header(2, 1, 32, 3, 124), {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF})),
                  rows({{0x80, 10, 20, 30, 0x00, 1, 2, 3}})),
         2, 1, RGBA8, {10, 20, 30, 128, 1, 2, 3, 0}},
        {"alpha_mask_with_every_alpha_zero_is_opaque",
         bmp_file(info_header(with_masks(header(2, 1, 32, 3, 108), {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF})),
                  rows({{0x00, 10, 20, 30, 0x00, 1, 2, 3}})),
         2, 1, RGBA8, {10, 20, 30, 255, 1, 2, 3, 255}},
        {"alpha_bitfields_4444_after_header",
         bmp_file(concat({info_header(header(1, 1, 16, 6)), masks({0x0F00, 0x00F0, 0x000F, 0xF000})}), rows({{0x0A, 0x8F}})),
         1, 1, RGBA8, {255, 0, 170, 136}},
        {"fields_of_10_10_10_2_scale_to_eight_bits",
         bmp_file(info_header(with_masks(header(1, 1, 32, 3, 124), {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000})),
                  rows({{0x00, 0x00, 0xF8, 0x7F}})),
         1, 1, RGBA8, {255, 128, 0, 85}},
        {"uncompressed_32_bit_alpha_mask_in_56_byte_header",
         bmp_file(info_header(with_masks(header(1, 1, 32, 0, 56), {0, 0, 0, 0xFF000000})), rows({{3, 2, 1, 0x40}})),
         1, 1, RGBA8, {1, 2, 3, 64}},
        {"last_row_without_its_padding",
         [] {
             // A 24-bit row one pixel wide has 3 colour bytes and 1 byte of padding to reach a
             // multiple of four. Dropping the final byte therefore loses no colour, and the file
             // must still decode in full.
             Bytes file = bmp_file(info_header(header(1, 2, 24)), rows({{3, 2, 1}, {6, 5, 4}}));
             file.pop_back();
             return file;
         }(),
         1, 2, RGB8, {4, 5, 6, 1, 2, 3}},
        // Run-length data: runs, a move right, line ends, literal runs with padding, the end code;
        // the pixels that nothing reaches are transparent.
        {"rle8_runs_moves_and_line_ends",
         bmp_file(concat({info_header(header(4, 3, 8, 1)), palette({{10, 10, 10}, {20, 20, 20}, {30, 30, 30}})}),
                  {2, 1, 0, 2, 1, 0, 1, 2, 0, 0, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}),
         4, 3, RGBA8,
         {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 0, 0, 0, 0,  //
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                  //
          20, 20, 20, 255, 20, 20, 20, 255, 0, 0, 0, 0, 30, 30, 30, 255}},
        {"rle4_runs_alternate_nibbles",
         bmp_file(concat({info_header(header(6, 1, 4, 2)), palette({{10, 10, 10}, {20, 20, 20}, {30, 30, 30}})}),
                  {3, 0x12, 0, 3, 0x20, 0x10, 0, 1}),
         6, 1, RGBA8,
         {20, 20, 20, 255, 30, 30, 30, 255, 20, 20, 20, 255, 30, 30, 30, 255, 10, 10, 10, 255, 20, 20, 20, 255}},
        {"rle8_run_past_row_end_is_cut_and_missing_end_code_ends_picture",
         bmp_file(concat({info_header(header(2, 2, 8, 1)), palette({{10, 10, 10}, {20, 20, 20}})}), {5, 1}),
         2, 2, RGBA8, {0, 0, 0, 0, 0, 0, 0, 0, 20, 20, 20, 255, 20, 20, 20, 255}},
    };
    // In the last case the pair {5, 1} asks for five pixels in a row of two. The run is cut at the
    // row's end instead of wrapping into the next row, so the bottom row is filled, and the top
    // row, which no data reaches, stays transparent.
    return cases;
}

class BmpDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// The four checks are non-fatal, so one run reports a wrong size, a wrong layout and wrong samples
// together.
TEST_P(BmpDecodeTest, DecodesPixels) {
    const DecodeCase& c = GetParam();
    const Picture picture = decode_bmp(c.file);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    EXPECT_EQ(picture.layout(), c.layout);
    EXPECT_EQ(samples_of(picture), c.expected);
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// row in the table must follow that too.
INSTANTIATE_TEST_SUITE_P(Layouts, BmpDecodeTest, ::testing::ValuesIn(decode_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Only a part of the message is given, so its wording may change as long as the telling word or
// number stays.
struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message_part;
};

// Each file should break one rule, so that the expected text shows which check refused it. The
// huge run-length picture has 131168 × 4096 = 537264128 pixels, more than the 536870912 bytes of
// 512 MiB even at one byte each, yet its data is two bytes long: the limit has to come from the
// header's sizes, not from the length of the file. The mask 0xF0F0 is refused because its set bits
// form two separate runs.
const std::vector<RefusalCase>& refusal_cases() {
    static const std::vector<RefusalCase> cases = {
        {"empty_file", {}, "not a BMP file"},
        {"other_magic", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a BMP file"},
        {"header_cut_short", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0}, "truncated"},
        {"pixel_rows_cut_short", bmp_file(info_header(header(2, 2, 24)), rows({{1, 2, 3, 4, 5, 6}})), "truncated"},
        {"huge_sizes", bmp_file(info_header(header(100000, 100000, 24)), {}), "512 MiB"},
        {"huge_run_length_picture", bmp_file(info_header(header(131168, 4096, 4, 2)), {0, 1}), "512 MiB"},
        {"negative_width", bmp_file(info_header(header(-5, 1, 24)), rows({{1, 2, 3}})), "width"},
        {"zero_height", bmp_file(info_header(header(1, 0, 24)), {}), "height"},
        {"seven_bits_per_pixel", bmp_file(info_header(header(1, 1, 7)), rows({{0}})), "bits per pixel"},
        {"sixty_four_bits_per_pixel", bmp_file(info_header(header(1, 1, 64)), rows({{0, 0, 0, 0, 0, 0, 0, 0}})), "64-bit"},
        {"unknown_header_size", bmp_file(info_header(header(1, 1, 24, 0, 66)), rows({{1, 2, 3}})), "66 bytes"},
        {"embedded_jpeg", bmp_file(info_header(header(1, 1, 24, 4)), rows({{1, 2, 3}})), "JPEG"},
        {"embedded_png", bmp_file(info_header(header(1, 1, 24, 5)), rows({{1, 2, 3}})), "PNG"},
        {"unknown_compression", bmp_file(info_header(header(1, 1, 24, 0x990000C7)), rows({{1, 2, 3}})), "compression"},
        {"palette_larger_than_file",
         bmp_file(concat({info_header(with_colours(header(1, 1, 8), 0x12341234)), palette({{1, 2, 3}})}), rows({{0}})),
         "palette"},
        {"mask_not_one_run",
         bmp_file(concat({info_header(header(1, 1, 16, 3)), masks({0xF0F0, 0x0F00, 0x000F})}), rows({{0, 0}})), "mask"},
        {"run_length_with_wrong_depth", bmp_file(info_header(header(1, 1, 4, 1)), {0, 1}), "run-length"},
        {"run_length_top_down", bmp_file(info_header(header(1, -1, 8, 1)), {0, 1}), "top-down"},
        {"pixel_offset_past_end",
         [] {
             Bytes file = bmp_file(info_header(header(1, 1, 24)), rows({{1, 2, 3}}));
             // Byte 10 is the low byte of the pixel data offset in the file header. The file is 14
             // + 40 + 4 = 58 bytes long, so an offset of 255 lies beyond its end.
             file[10] = 0xFF;
             return file;
         }(),
         "offset"},
        {"pixel_offset_inside_header",
         [] {
             Bytes file = bmp_file(info_header(header(1, 1, 24)), rows({{1, 2, 3}}));
             // The two headers take 54 bytes, so an offset of 20 would have header fields read as
             // pixels.
             file[10] = 20;
             return file;
         }(),
         "offset"},
    };
    return cases;
}

class BmpRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The exception is caught by hand because its text matters as well as its type. FAIL() leaves the
// test at once when decoding succeeds, and an exception of another type is not caught here, so
// GoogleTest reports it as a failure.
TEST_P(BmpRefusalTest, RefusesWithDescription) {
    const RefusalCase& c = GetParam();
    try {
        decode_bmp(c.file);
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(BadFiles, BmpRefusalTest, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Every truncation of a valid file is refused or decoded, never read past.
TEST(BmpTruncation, EveryPrefixOfAFileIsRefused) {
    // A row of three 8-bit pixels takes 4 bytes with its padding. Without the last byte the
    // picture is still whole; without the last two, a pixel is missing.
    const Bytes file =
        bmp_file(concat({info_header(header(3, 2, 8)), palette({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})}), rows({{0, 1, 2}, {2, 1, 0}}));
    // Runs from the empty prefix to the one that lacks two bytes. The bound leaves out the prefix
    // that lacks one byte, which must decode and is checked after the loop.
    for (std::size_t size = 0; size + 1 < file.size(); ++size) {
        EXPECT_THROW(decode_bmp(FileBytes(file.data(), size)), DecodeError) << size;
    }
    EXPECT_NO_THROW(decode_bmp(FileBytes(file.data(), file.size() - 1)));  // only the last row's padding gone
}

// The path is relative to the corpus directory, which comes from the TOLVANE_CORPUS_DIR macro.
Bytes corpus_file(const std::string& path) {
    return tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + path);
}

// The corpus: every `ok` file decodes, every `bad` one is refused, the rest do either.
TEST(BmpCorpus, MatchesManifestExpectations) {
    const auto rows = manifest_rows("bmp");
    // With an empty manifest the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const Bytes file = corpus_file(row.path);
        // Both branches test for the opposite expectation: a decoded file must not be marked
        // `bad`, a refused one must not be marked `ok`. A row with another mark passes either way,
        // but an exception other than DecodeError still fails the test.
        try {
            const Picture picture = decode_bmp(file);
            EXPECT_NE(row.expect, "bad") << row.path << " decoded";
            EXPECT_FALSE(picture.empty()) << row.path;
        } catch (const DecodeError& error) {
            EXPECT_NE(row.expect, "ok") << row.path << ": " << error.what();
        }
    }
}

// RGB samples of a corpus picture, whatever its 8-bit layout.
Bytes rgb_samples(const std::string& path) {
    const Picture picture = decode_bmp(corpus_file(path));
    const Bytes all = samples_of(picture);
    if (picture.layout() == RGB8) return all;
    Bytes rgb;
    // Copies three samples out of each four and so drops alpha: 10, 20, 30, 255 becomes 10, 20,
    // 30. A transparent pixel keeps its colour samples and is compared by them.
    for (std::size_t i = 0; i < all.size(); i += 4) rgb.insert(rgb.end(), all.begin() + static_cast<std::ptrdiff_t>(i),
                                                               all.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return rgb;
}

// The suite stores one picture in many ways; the ways that lose nothing must agree.
TEST(BmpCorpus, VariantsOfOnePictureAgree) {
    // Files are compared within a group, not across groups. The 16-bit files stand apart from the
    // 24-bit ones because five bits per channel cannot hold every 8-bit value.
    const std::vector<std::vector<std::string>> groups = {
        {"g/pal8.bmp", "g/pal8-0.bmp", "g/pal8topdown.bmp", "g/pal8os2.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp", "g/pal8rle.bmp",
         "q/pal8offs.bmp", "q/pal8os2v2.bmp", "q/pal8os2v2-16.bmp", "q/pal8os2sp.bmp", "q/pal8oversizepal.bmp"},
        {"g/rgb24.bmp", "g/rgb32.bmp", "g/rgb32bf.bmp", "g/rgb32bfdef.bmp", "q/rgb32-xbgr.bmp", "q/rgb32h52.bmp",
         "q/rgb24largepal.bmp"},
        {"g/rgb16.bmp", "g/rgb16bfdef.bmp"},
        {"g/pal4.bmp", "g/pal4rle.bmp"},
    };
    for (const auto& group : groups) {
        // The first file of a group is the reference for the others, so if it decodes wrongly, the
        // whole group is reported as different.
        const Bytes first = rgb_samples("bmpsuite/" + group[0]);
        for (std::size_t i = 1; i < group.size(); ++i) {
            EXPECT_EQ(rgb_samples("bmpsuite/" + group[i]), first) << group[i] << " differs from " << group[0];
        }
    }
}

// The largest 5-bit or 6-bit value must scale to 255. Shifting alone would turn 31 into 31 × 8 =
// 248, and no pixel would be full white.
TEST(BmpCorpus, SixteenBitWhiteIsFullWhite) {
    for (const char* path : {"bmpsuite/g/rgb16.bmp", "bmpsuite/g/rgb16-565.bmp"}) {
        const Bytes rgb = rgb_samples(path);
        bool white = false;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) white = white || (rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255);
        EXPECT_TRUE(white) << path;
    }
}

}  // namespace
}  // namespace quantara
