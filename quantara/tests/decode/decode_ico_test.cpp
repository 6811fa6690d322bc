/*
 * Assembles icon and cursor files byte by byte and checks which directory entry decode_ico picks,
 * how it turns palette, colour and mask rows into RGBA8, and what its error messages say. Two case
 * tables drive parameterised tests, one for pictures that decode and one for files that must be
 * refused. The remaining tests read icons from the corpus directory, with PNG entries last because
 * they also depend on the PNG decoder.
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

// The directory's claims are kept apart from the data, so a case can state a size that the bitmap
// inside does not have.
struct Entry {
    std::uint8_t width;  // as the directory states it: 0 is 256
    std::uint8_t height;
    std::uint16_t bit_count;
    Bytes data;
};

Bytes icon_file(const std::vector<Entry>& entries, std::uint16_t type = 1) {
    Bytes out;
    put16(out, 0);
    put16(out, type);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    // Picture data begins after the 6-byte file header and the 16-byte directory entries: at 22
    // for one entry, at 38 for two.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    Bytes body;
    for (const Entry& entry : entries) {
        out.push_back(entry.width);
        out.push_back(entry.height);
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, entry.bit_count);
        put32(out, static_cast<std::uint32_t>(entry.data.size()));
        // Has to come before the insert below, while body.size() is still the start of this
        // entry's data and not its end.
        put32(out, offset + static_cast<std::uint32_t>(body.size()));
        body.insert(body.end(), entry.data.begin(), entry.data.end());
    }
    return concat({out, body});
}

// A bitmap entry: a 40-byte header of twice the height, palette, colour rows, mask rows.
Bytes bitmap(std::int32_t width, std::int32_t height, std::uint16_t bit_count, const Bytes& palette_bytes,
             const Bytes& colour_rows, const Bytes& mask_rows, std::uint32_t colours_used = 0) {
    InfoHeader h;
    h.width = width;
    h.height = height * 2;
    h.bit_count = bit_count;
    // Zero stands for the full palette of the bit depth: 2 colours at one bit, 16 at four, 256 at
    // eight. A shorter palette must state its count, or the decoder expects more bytes than are
    // there.
    h.colours_used = colours_used;
    return concat({info_header(h), palette_bytes, colour_rows, mask_rows});
}

// Rows are stored from the bottom up, the leftmost pixel in the highest bit. The second colour
// row, 0x40, is the top one: black, white. The first, 0x80, is the bottom one: white, black. The
// first mask row, 0x40, hides the bottom right pixel, which therefore ends as 0, 0, 0, 0.
const Bytes ONE_BIT_2X2 = bitmap(2, 2, 1, palette({{0, 0, 0}, {255, 255, 255}}), rows({{0x80}, {0x40}}), rows({{0x40}, {0x00}}));

// The width and height are those of the decoded bitmap, not of the directory. The name becomes
// part of the test name, so it must be unique and hold just letters, digits and underscores.
struct DecodeCase {
    const char* name;
    Bytes file;
    std::uint32_t width;
    std::uint32_t height;
    Bytes expected;  // RGBA8
};

const std::vector<DecodeCase>& decode_cases() {
    // Palettes are listed red first, while direct colour rows are raw file bytes, blue first. In
    // the four-bit case 0xF2 selects entries 15 and 2, giving 16 and 3. A nonzero alpha anywhere
    // makes the mask 0xC0 irrelevant; if alpha is zero throughout, the mask decides. In the depth
    // case three entries have area 2, two of those have 32 bits, and the earlier one wins. In the
    // last case 256 × 256 beats 255 × 255, though both bitmaps are 1 × 1.
    static const std::vector<DecodeCase> cases = {
        {"one_bit_with_mask", icon_file({{2, 2, 1, ONE_BIT_2X2}}), 2, 2,
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}},
        {"cursor_type_reads_the_same", icon_file({{2, 2, 1, ONE_BIT_2X2}}, 2), 2, 2,
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0}},
        {"four_bit_full_palette",
         icon_file({{2, 1, 4,
                     bitmap(2, 1, 4,
                            palette({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8},
                                     {9, 9, 9}, {10, 10, 10}, {11, 11, 11}, {12, 12, 12}, {13, 13, 13}, {14, 14, 14},
                                     {15, 15, 15}, {16, 16, 16}}),
                            rows({{0xF2}}), rows({{0x00}}))}}),
         2, 1, {16, 16, 16, 255, 3, 3, 3, 255}},
        {"eight_bit_colours_used",
         icon_file({{2, 1, 8, bitmap(2, 1, 8, palette({{1, 2, 3}, {4, 5, 6}}), rows({{1, 0}}), rows({{0x80}}), 2)}}), 2, 1,
         {4, 5, 6, 0, 1, 2, 3, 255}},
        {"thirty_two_bit_alpha_wins_over_mask",
         icon_file({{2, 1, 32, bitmap(2, 1, 32, {}, rows({{3, 2, 1, 0x80, 6, 5, 4, 0x00}}), rows({{0xC0}}))}}), 2, 1,
         {1, 2, 3, 128, 4, 5, 6, 0}},
        {"thirty_two_bit_without_alpha_uses_mask",
         icon_file({{2, 1, 32, bitmap(2, 1, 32, {}, rows({{3, 2, 1, 0, 6, 5, 4, 0}}), rows({{0x40}}))}}), 2, 1,
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"twenty_four_bit_without_mask_is_opaque",
         icon_file({{1, 1, 24, bitmap(1, 1, 24, {}, rows({{3, 2, 1}}), {})}}), 1, 1, {1, 2, 3, 255}},
        // The largest entry by area, then by depth; the first of equals.
        {"largest_then_deepest_entry",
         icon_file({{1, 1, 24, bitmap(1, 1, 24, {}, rows({{9, 9, 9}}), rows({{0}}))},
                    {2, 1, 24, bitmap(2, 1, 24, {}, rows({{3, 2, 1, 3, 2, 1}}), rows({{0}}))},
                    {2, 1, 32, bitmap(2, 1, 32, {}, rows({{6, 5, 4, 0xFF, 6, 5, 4, 0xFF}}), rows({{0}}))},
                    {1, 2, 32, bitmap(1, 2, 32, {}, rows({{7, 7, 7, 0xFF}, {7, 7, 7, 0xFF}}), rows({{0}, {0}}))}}),
         2, 1, {4, 5, 6, 255, 4, 5, 6, 255}},
        {"size_byte_zero_means_256",
         icon_file({{255, 255, 24, bitmap(1, 1, 24, {}, rows({{9, 9, 9}}), rows({{0}}))},
                    {0, 0, 24, bitmap(1, 1, 24, {}, rows({{3, 2, 1}}), rows({{0}}))}}),
         1, 1, {1, 2, 3, 255}},
    };
    return cases;
}

class IcoDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(IcoDecodeTest, DecodesPixels) {
    const DecodeCase& c = GetParam();
    const Picture picture = decode_ico(c.file);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    // Checked fatally because the comparison below reads the samples as four bytes per pixel.
    ASSERT_EQ(picture.layout(), RGBA8);
    EXPECT_EQ(samples_of(picture), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Entries, IcoDecodeTest, ::testing::ValuesIn(decode_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The message part is searched for anywhere in the error text, so wording around it may change
// without breaking the case.
struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message_part;
};

const std::vector<RefusalCase>& refusal_cases() {
    // The messages tell apart faults that lie close together. "other_file" has 8 bytes, enough for
    // the 6-byte header, so it must fail on its content and not as truncated.
    // "directory_cut_short" announces three entries and stops 8 bytes into the first.
    // "huge_bitmap" claims 100000 × 100000 × 4 bytes, about 40 GB, without any rows, so the size
    // limit has to be applied before the missing data is noticed.
    static const std::vector<RefusalCase> cases = {
        {"empty_file", {}, "truncated"},
        {"other_file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "not an ICO file"},
        {"no_entries", {0, 0, 1, 0, 0, 0}, "no pictures"},
        {"directory_cut_short", {0, 0, 1, 0, 3, 0, 48, 48, 0, 0, 1, 0, 32, 0}, "truncated"},
        {"entry_past_end",
         [] {
             Bytes file = icon_file({{2, 2, 1, ONE_BIT_2X2}});
             // The lowest offset byte of the first entry: 6 + 12 = 18. The offset goes from 22 to
             // 255, beyond this small file.
             file[18] = 0xFF;  // offset
             return file;
         }(),
         "past the end"},
        {"entry_size_past_end",
         [] {
             Bytes file = icon_file({{2, 2, 1, ONE_BIT_2X2}});
             // The second byte of the size field, which starts at 6 + 8 = 14, so the stated size
             // becomes at least 0x7F00, or 32512 bytes.
             file[15] = 0x7F;  // size
             return file;
         }(),
         "past the end"},
        {"huge_bitmap", icon_file({{0, 0, 32, bitmap(100000, 100000, 32, {}, {}, {})}}), "512 MiB"},
        {"colour_rows_cut_short", icon_file({{1, 2, 24, bitmap(1, 2, 24, {}, rows({{1, 2, 3}}), {})}}), "truncated"},
        {"palette_cut_short", icon_file({{1, 1, 8, bitmap(1, 1, 8, palette({{1, 2, 3}}), {}, {})}}), "truncated"},
        {"bitmap_of_one_row", icon_file({{1, 1, 24, concat({info_header(InfoHeader{}), Bytes{1, 2, 3, 0}})}}), "height"},
        {"compressed_bitmap",
         [] {
             InfoHeader h;
             h.bit_count = 8;
             // Two rows stand for one colour row and one mask row, so the height is valid and the
             // compression is what gets refused.
             h.height = 2;
             h.compression = 1;
             return icon_file({{1, 1, 8, concat({info_header(h), palette({{1, 2, 3}}), Bytes{0, 1}})}});
         }(),
         "compressed"},
    };
    return cases;
}

class IcoRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IcoRefusalTest, RefusesWithDescription) {
    const RefusalCase& c = GetParam();
    // A plain try block is used because the message has to be read from the caught error.
    // Exceptions of other types are not caught here and fail the test.
    try {
        decode_ico(c.file);
        // Ends the test function at once when decoding succeeds, so a file that is wrongly
        // accepted cannot pass.
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(BadFiles, IcoRefusalTest, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

Bytes corpus_file(const std::string& path) {
    return tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + path);
}

TEST(IcoCorpus, MatchesManifestExpectations) {
    const auto rows = manifest_rows("ico");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        const Bytes file = corpus_file(row.path);
        // A "bad" row must be refused and an "ok" row must decode. With another expectation either
        // outcome passes, as long as a decoded picture is not empty.
        try {
            const Picture picture = decode_ico(file);
            EXPECT_NE(row.expect, "bad") << row.path << " decoded";
            EXPECT_FALSE(picture.empty()) << row.path;
        } catch (const DecodeError& error) {
            EXPECT_NE(row.expect, "ok") << row.path << ": " << error.what();
        }
    }
}

TEST(IcoCorpus, MaskOfInvisibleIconHidesEveryPixel) {
    const Picture picture = decode_ico(corpus_file("libvips/invisible.ico"));
    ASSERT_EQ(picture.layout(), RGBA8);
    const Bytes all = samples_of(picture);
    // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4. The fatal check
    // stops at the first visible pixel instead of reporting thousands.
    for (std::size_t i = 3; i < all.size(); i += 4) ASSERT_EQ(all[i], 0) << "pixel " << i / 4;
}

// PNG entries go to the PNG decoder; these come last, as they depend on it.
TEST(IcoPngEntries, LargestPngEntryIsDecoded) {
    struct Case {
        const char* path;
        std::uint32_t size;
    };
    for (const Case& c : {Case{"generated/ico/im_png_entry_256.ico", 256}, Case{"generated/ico/pil_png_entries.ico", 64},
                          Case{"tacentview/FormatVariety/UpperBounds.ico", 256}}) {
        const Picture picture = decode_ico(corpus_file(c.path));
        EXPECT_EQ(picture.width(), c.size) << c.path;
        EXPECT_EQ(picture.height(), c.size) << c.path;
    }
}

TEST(IcoPngEntries, DamagedPngEntryIsRefusedByThePngDecoder) {
    Bytes png = corpus_file("generated/ico/im_png_entry_256.ico");
    // 22 is the 6-byte header plus one 16-byte directory entry, so this relies on the file having
    // a single entry whose data follows directly.
    png.erase(png.begin(), png.begin() + 22);  // the entry alone
    // The PNG signature and IHDR chunk take 8 + 25 = 33 bytes, so the picture header survives and
    // the damage lies after it.
    png.resize(60);                            // cut inside the data
    // Wrapping the cut data again writes a directory with the matching size of 60, so the entry
    // range is valid and the refusal has to come from the PNG data.
    EXPECT_THROW(decode_ico(icon_file({{0, 0, 32, png}})), DecodeError);
}

}  // namespace
}  // namespace quantara
