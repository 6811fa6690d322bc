/*
 * Describes TGA files as structs with named fields, turns them into bytes and checks the decoded
 * layout and samples. The main suite covers pixel formats, row and column order, colour maps and
 * run-length packets. An optional extension area is appended to some files to test how it
 * overrides the header on whether the extra bits are alpha and whether colours are multiplied by
 * it. Broken files must raise DecodeError, and corpus files that show the same picture in
 * different encodings must decode to the same samples.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corpus_manifest.hpp"
#include "decoders.hpp"
#include "process_runner.hpp"
#include "picture_samples.hpp"

namespace quantara {
namespace {

using testing::samples_of;

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as TGA stores its 16-bit fields: 0x1234 becomes 34 12. Bits above the sixteenth
// are dropped.
void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// The 18-byte header, the image ID, the colour map and the pixel data of a TGA file.
struct Tga {
    // 1 is colour-mapped, 2 true colour and 3 grey; adding 8 gives the run-length form, 9 to 11.
    // The defaults describe one raw 24-bit pixel, so a case names just the fields it changes.
    // Designated initialisers must follow the order of declaration, which makes that order part of
    // how the cases are written.
    std::uint8_t type = 2;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint8_t bits = 24;
    // The low four bits count the attribute bits of a pixel; 0x10 means columns from the right and
    // 0x20 rows from the top. So 0x28 is a top-down picture with 8 attribute bits.
    std::uint8_t descriptor = 0;
    // Its length goes into a single header byte, so at most 255 bytes can be described.
    Bytes id{};
    // The index that the first stored entry answers to. With 5 here, index 6 in the pixel data
    // picks the second entry and index 4 is outside the map.
    std::uint16_t map_first = 0;
    // Counts entries, not bytes, and a non-zero value also sets the header's flag that a map is
    // present.
    std::uint16_t map_length = 0;
    std::uint8_t map_bits = 0;
    Bytes map{};
    // Pixels or packets as stored: blue before green before red, 16-bit values low byte first.
    Bytes data{};

    // Writes the fields as given, without checking that they agree with each other or with the
    // amount of data. The refusal cases depend on this to claim maps and pixels that are not
    // there.
    Bytes bytes() const {
        Bytes out{static_cast<std::uint8_t>(id.size()), static_cast<std::uint8_t>(map_length != 0 ? 1 : 0),
                  type};
        put16(out, map_first);
        put16(out, map_length);
        out.push_back(map_bits);
        // The two zeros are the picture's origin, x and y.
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.push_back(bits);
        out.push_back(descriptor);
        // Nothing separates the three parts: a reader finds each from the lengths in the header,
        // so this order is fixed.
        out.insert(out.end(), id.begin(), id.end());
        out.insert(out.end(), map.begin(), map.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// A version 2 footer with an extension area whose attributes type is `attributes`.
Bytes with_extension(Bytes file, std::uint8_t attributes) {
    // Taken before anything is appended, so it is the position at which the extension area will
    // start.
    const auto offset = static_cast<std::uint32_t>(file.size());
    Bytes extension(495, 0);
    // The area opens with its own size, low byte first: 495 is 0x01EF, stored as EF 01. The
    // attributes type is the last byte, index 494.
    extension[0] = 495 & 0xFF;
    extension[1] = 495 >> 8;
    extension[494] = attributes;
    file.insert(file.end(), extension.begin(), extension.end());
    // The footer is 26 bytes: the extension offset (4, low byte first), the offset of the
    // developer area (4, zero for none), 17 characters of signature and a zero byte. It has to be
    // the very end of the file, as that is where it is looked for.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    for (int i = 0; i < 4; ++i) file.push_back(0);
    const std::string signature = "TRUEVISION-XFILE.";
    file.insert(file.end(), signature.begin(), signature.end());
    file.push_back(0);
    return file;
}

// A file that decodes, with the layout and samples expected of it. The width and height come from
// the file's own fields.
struct LayoutCase {
    const char* name;
    Tga file;
    Layout layout;
    // Bottom-up files therefore list their rows in reverse. In the first case the file starts with
    // blue 1, green 2, red 3 for the lower left pixel, which comes out as 3, 2, 1 at the start of
    // the second row.
    Bytes samples;  // rows from the top
};

class TgaLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TgaLayouts, DecodeToTheirSamples) {
    const LayoutCase& c = GetParam();
    // In run-length data a packet byte with the top bit set repeats one pixel, otherwise raw
    // pixels follow; the low seven bits plus one give the count. 0x82 is a run of 3 and 0x01 two
    // raw pixels. Packets may cross rows, and a run of 128 with three pixels left fills those
    // three.
    const Picture picture = decode_tga(c.file.bytes());
    EXPECT_EQ(picture.width(), c.file.width);
    EXPECT_EQ(picture.height(), c.file.height);
    EXPECT_EQ(picture.layout(), c.layout);
    // Five-bit channels are widened to the full range with rounding: 16 becomes 16 × 255 / 31 =
    // 131.6, so 132. Sixteen-bit map indices are low byte first: the bytes 0, 1 are index 256, the
    // first entry of a map that starts at 256.
    EXPECT_EQ(samples_of(picture), c.samples);
}

// 2 × 2 pictures unless said otherwise; the file stores the bottom row first by default.
INSTANTIATE_TEST_SUITE_P(
    Variants, TgaLayouts,
    ::testing::Values(
        LayoutCase{"Bgr24BottomUp",
                   {.width = 2, .height = 2, .bits = 24, .data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                   RGB8,
                   {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        LayoutCase{"Bgr24TopDown",
                   {.width = 2, .height = 2, .bits = 24, .descriptor = 0x20, .data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                   RGB8,
                   {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        LayoutCase{"RightToLeftTopDown",
                   {.width = 2, .height = 1, .bits = 24, .descriptor = 0x30, .data = {1, 2, 3, 4, 5, 6}},
                   RGB8,
                   {6, 5, 4, 3, 2, 1}},
        LayoutCase{"RightToLeftBottomUp",
                   {.type = 3, .width = 2, .height = 2, .bits = 8, .descriptor = 0x10, .data = {1, 2, 3, 4}},
                   GREY8,
                   {4, 3, 2, 1}},
        LayoutCase{"Bgra32WithAlphaBits",
                   {.width = 1, .height = 1, .bits = 32, .descriptor = 8, .data = {1, 2, 3, 4}},
                   RGBA8,
                   {3, 2, 1, 4}},
        LayoutCase{"Bgrx32WithoutAlphaBits",
                   {.width = 1, .height = 1, .bits = 32, .descriptor = 0, .data = {1, 2, 3, 4}},
                   RGB8,
                   {3, 2, 1}},
        // 0x7C00 is red, 0x03E0 green, 0x001F blue; bit 15 is the attribute bit.
        LayoutCase{"Rgb555WithAttributeAlpha",
                   {.width = 3, .height = 1, .bits = 16, .descriptor = 1, .data = {0x00, 0xFC, 0xE0, 0x03, 0x10, 0x80}},
                   RGBA8,
                   {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 132, 255}},
        LayoutCase{"Rgb555AttributeIgnoredWithoutAlphaBits",
                   {.width = 2, .height = 1, .bits = 16, .descriptor = 0, .data = {0x00, 0x7C, 0x1F, 0x80}},
                   RGB8,
                   {255, 0, 0, 0, 0, 255}},
        LayoutCase{"Rgb15",
                   {.width = 1, .height = 1, .bits = 15, .descriptor = 0, .data = {0x1F, 0x80}},
                   RGB8,
                   {0, 0, 255}},
        LayoutCase{"Grey8", {.type = 3, .width = 2, .height = 1, .bits = 8, .data = {7, 200}}, GREY8, {7, 200}},
        LayoutCase{"GreyWithAttributeByte",
                   {.type = 3, .width = 2, .height = 1, .bits = 16, .descriptor = 8, .data = {7, 255, 200, 0}},
                   GREY_ALPHA8,
                   {7, 255, 200, 0}},
        LayoutCase{"GreyAttributeByteIgnoredWithoutAlphaBits",
                   {.type = 3, .width = 2, .height = 1, .bits = 16, .descriptor = 0, .data = {7, 255, 200, 0}},
                   GREY8,
                   {7, 200}},
        // Map entries from index 5 on; the image ID comes before the map.
        LayoutCase{"ColourMapped24BitEntries",
                   {.type = 1, .width = 3, .height = 1, .bits = 8, .descriptor = 0x20, .id = {'i', 'd'}, .map_first = 5,
                    .map_length = 2, .map_bits = 24, .map = {1, 2, 3, 4, 5, 6}, .data = {6, 5, 6}},
                   RGB8,
                   {6, 5, 4, 3, 2, 1, 6, 5, 4}},
        LayoutCase{"ColourMapped32BitEntriesCarryAlpha",
                   {.type = 1, .width = 2, .height = 1, .bits = 8, .map_length = 2, .map_bits = 32,
                    .map = {1, 2, 3, 0, 4, 5, 6, 255}, .data = {0, 1}},
                   RGBA8,
                   {3, 2, 1, 0, 6, 5, 4, 255}},
        LayoutCase{"ColourMapped16BitIndexAnd15BitEntries",
                   {.type = 1, .width = 2, .height = 1, .bits = 16, .map_first = 256, .map_length = 2, .map_bits = 15,
                    .map = {0x00, 0xFC, 0xE0, 0x03}, .data = {1, 1, 0, 1}},
                   RGB8,
                   {0, 255, 0, 255, 0, 0}},
        // A run of 3, then two raw pixels, crossing from the bottom row to the top one.
        LayoutCase{"RunLengthTrueColour",
                   {.type = 10, .width = 3, .height = 2, .bits = 24,
                    .data = {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x00, 10, 11, 12}},
                   RGB8,
                   {6, 5, 4, 9, 8, 7, 12, 11, 10, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        // The last run claims 128 pixels: it is cut at the picture's end.
        LayoutCase{"RunPastTheEndIsCut",
                   {.type = 11, .width = 2, .height = 2, .bits = 8, .descriptor = 0x20, .data = {0x00, 9, 0xFF, 4}},
                   GREY8,
                   {9, 4, 4, 4}},
        LayoutCase{"RunLengthColourMapped",
                   {.type = 9, .width = 4, .height = 1, .bits = 8, .map_length = 2, .map_bits = 24,
                    .map = {0, 0, 0, 255, 255, 255}, .data = {0x81, 1, 0x01, 0, 1}},
                   RGB8,
                   {255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
        // A map in a true-colour file is skipped.
        LayoutCase{"TrueColourSkipsAColourMap",
                   {.width = 1, .height = 1, .bits = 24, .map_length = 1, .map_bits = 16, .map = {0xAA, 0xBB},
                    .data = {1, 2, 3}},
                   RGB8,
                   {3, 2, 1}}),
    [](const ::testing::TestParamInfo<LayoutCase>& param_info) { return std::string(param_info.param.name); });

TEST(DecodeTga, ExtensionAreaDecidesWhetherAttributeBitsAreAlpha) {
    // The attribute byte is 0, so taking it for alpha or ignoring it gives visibly different
    // results.
    const Tga argb{.width = 1, .height = 1, .bits = 32, .descriptor = 8, .data = {1, 2, 3, 0}};
    // Types 0 to 2: no alpha (the bits are undefined); 3: alpha.
    for (const std::uint8_t attributes : std::initializer_list<std::uint8_t>{0, 1, 2}) {
        const Picture picture = decode_tga(with_extension(argb.bytes(), attributes));
        EXPECT_EQ(picture.layout(), RGB8) << int{attributes};
        EXPECT_EQ(samples_of(picture), (Bytes{3, 2, 1})) << int{attributes};
    }
    const Picture alpha = decode_tga(with_extension(argb.bytes(), 3));
    EXPECT_EQ(alpha.layout(), RGBA8);
    EXPECT_EQ(samples_of(alpha), (Bytes{3, 2, 1, 0}));

    // Alpha in a file whose descriptor says there are no attribute bits.
    const Tga xrgb{.width = 1, .height = 1, .bits = 32, .descriptor = 0, .data = {1, 2, 3, 9}};
    // The extension area wins over the descriptor in this direction too.
    EXPECT_EQ(decode_tga(with_extension(xrgb.bytes(), 3)).layout(), RGBA8);

    // A damaged footer (extension offset past the end) is ignored.
    Bytes damaged = with_extension(argb.bytes(), 2);
    // 26 bytes from the end is the low byte of the extension offset. It was 18 + 4 = 22 and
    // becomes 65535, far beyond the file's 543 bytes.
    damaged[damaged.size() - 26] = 0xFF;
    damaged[damaged.size() - 25] = 0xFF;
    // Type 2 would have given RGB8, so RGBA8 shows that the descriptor's 8 attribute bits decide
    // again.
    EXPECT_EQ(decode_tga(damaged).layout(), RGBA8);
}

TEST(DecodeTga, PremultipliedAttributesAreDividedByAlpha) {
    // Attributes type 4: colour times alpha. BGRA (20, 40, 100, 128) holds red 100 × 255 / 128 =
    // 199.2, green 79.7, blue 39.8; alpha 0 gives black. Type 3 keeps the same samples as stored.
    struct Case {
        const char* name;
        Tga file;
        // Expected with attributes type 4, after the division.
        Bytes premultiplied;
        // Expected with type 3 from the same file.
        Bytes straight;
    };
    // The colour-mapped case shows division applied to map entries, and its cap: blue 250 × 255 /
    // 200 = 318.75 becomes 255, while red 10 gives 12.75, so 13. Grey 100 at alpha 200 gives
    // 127.5, so 128. With one bit of alpha a colour is either kept or turned black. The run-length
    // case repeats one divided pixel three times.
    const std::vector<Case> cases = {
        {"true colour 32",
         {.width = 2, .height = 1, .bits = 32, .descriptor = 0x28, .data = {20, 40, 100, 128, 5, 6, 7, 0}},
         {199, 80, 40, 128, 0, 0, 0, 0},
         {100, 40, 20, 128, 7, 6, 5, 0}},
        {"colour-mapped 32",
         {.type = 1, .width = 2, .height = 1, .bits = 8, .descriptor = 0x20, .map_length = 2, .map_bits = 32,
          .map = {20, 40, 100, 128, 250, 0, 10, 200}, .data = {1, 0}},
         {13, 0, 255, 200, 199, 80, 40, 128},
         {10, 0, 250, 200, 100, 40, 20, 128}},
        {"grey and alpha 16", {.type = 3, .width = 1, .height = 1, .bits = 16, .descriptor = 8, .data = {100, 200}}, {128, 200}, {100, 200}},
        {"1-bit alpha of 16-bit colour",
         {.width = 2, .height = 1, .bits = 16, .descriptor = 0x21, .data = {0x00, 0x7C, 0x00, 0xFC}},
         {0, 0, 0, 0, 255, 0, 0, 255},
         {255, 0, 0, 0, 255, 0, 0, 255}},
        {"run-length true colour 32",
         {.type = 10, .width = 3, .height = 1, .bits = 32, .descriptor = 0x28, .data = {0x82, 20, 40, 100, 128}},
         {199, 80, 40, 128, 199, 80, 40, 128, 199, 80, 40, 128},
         {100, 40, 20, 128, 100, 40, 20, 128, 100, 40, 20, 128}},
    };
    for (const Case& c : cases) {
        // The two decodes differ in one byte of the extension area, so a difference in the samples
        // comes from the attributes type.
        EXPECT_EQ(samples_of(decode_tga(with_extension(c.file.bytes(), 4))), c.premultiplied) << c.name;
        EXPECT_EQ(samples_of(decode_tga(with_extension(c.file.bytes(), 3))), c.straight) << c.name;
    }
}

// A file that must not decode, already in bytes so that it can be cut after it is built.
struct RefusalCase {
    const char* name;
    Bytes file;
};

class TgaRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TgaRefusals, AreDecodeErrors) { EXPECT_THROW(decode_tga(GetParam().file), DecodeError); }

// `drop` must not exceed the file's size; the caller's bytes are left alone.
Bytes truncated(Bytes file, std::size_t drop) {
    file.erase(file.end() - static_cast<std::ptrdiff_t>(drop), file.end());
    return file;
}

// The short header has 17 of 18 bytes. The cut packet promises 4 raw pixels, 12 bytes, and holds
// 10. One packet of 128 pixels is far from 200 × 200 = 40000. A map of 200 entries of 24 bits
// needs 600 bytes and has 7. Index 1 is past a map of one entry, and 3 is below one that starts at
// 4. Other cases pair a type with a pixel or map size that it does not allow.
INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, TgaRefusals,
    ::testing::Values(
        RefusalCase{"Empty", {}},
        RefusalCase{"ShortHeader", Bytes(17, 0)},
        RefusalCase{"RawPixelsCut", truncated(Tga{.width = 2, .height = 2, .bits = 24, .data = Bytes(12, 1)}.bytes(), 1)},
        RefusalCase{"RunLengthCutInAPacket",
                    truncated(Tga{.type = 10, .width = 4, .height = 1, .bits = 24, .data = {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}.bytes(), 2)},
        RefusalCase{"RunLengthMissingPackets",
                    Tga{.type = 10, .width = 200, .height = 200, .bits = 24, .data = {0xFF, 1, 2, 3}}.bytes()},
        RefusalCase{"ColourMapCut", Tga{.type = 1, .bits = 8, .map_length = 200, .map_bits = 24, .map = Bytes(7, 0)}.bytes()},
        RefusalCase{"ColourMappedWithoutMap", Tga{.type = 1, .bits = 8, .data = {0}}.bytes()},
        RefusalCase{"IndexOutsideTheMap",
                    Tga{.type = 1, .bits = 8, .map_length = 1, .map_bits = 24, .map = {1, 2, 3}, .data = {1}}.bytes()},
        RefusalCase{"IndexBelowTheFirstEntry",
                    Tga{.type = 1, .bits = 8, .map_first = 4, .map_length = 1, .map_bits = 24, .map = {1, 2, 3}, .data = {3}}.bytes()},
        RefusalCase{"MapEntriesOf8Bits",
                    Tga{.type = 1, .bits = 8, .map_length = 1, .map_bits = 8, .map = {1}, .data = {0}}.bytes()},
        RefusalCase{"NoImageData", Tga{.type = 0, .bits = 8, .data = {0}}.bytes()},
        RefusalCase{"UnknownType", Tga{.type = 32, .bits = 8, .data = {0}}.bytes()},
        RefusalCase{"TrueColourAt8Bits", Tga{.type = 2, .bits = 8, .data = {0}}.bytes()},
        RefusalCase{"GreyAt24Bits", Tga{.type = 3, .bits = 24, .data = {0, 0, 0}}.bytes()},
        RefusalCase{"ZeroWidth", Tga{.width = 0, .height = 1, .bits = 24}.bytes()},
        RefusalCase{"HugeSizes", Tga{.width = 65535, .height = 65535, .bits = 32, .data = Bytes(64, 0)}.bytes()}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) { return std::string(param_info.param.name); });

TEST(DecodeTga, HugeClaimIsRefusedQuickly) {
    // 65535 × 65535 grey fits no decoding limit; a claim that does fit but whose data is missing
    // is refused before the pixels are allocated.
    const auto start = std::chrono::steady_clock::now();
    // 65535 × 65535 is about 4.3 billion bytes at one byte a pixel.
    EXPECT_THROW(decode_tga(Tga{.type = 3, .width = 65535, .height = 65535, .bits = 8, .data = Bytes(16, 0)}.bytes()),
                 DecodeError);
    // 16000 × 16000 is 256 million bytes and fits the limit. A packet of two bytes covers at most
    // 128 pixels, so this picture needs 4 million bytes of packets and has two.
    EXPECT_THROW(decode_tga(Tga{.type = 11, .width = 16000, .height = 16000, .bits = 8, .data = {0xFF, 0}}.bytes()),
                 DecodeError);
    // The bound covers both refusals together.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(DecodeTga, CorpusFilesMeetTheirExpectations) { testing::expect_corpus_outcomes("tga", decode_tga); }

// Reads a corpus file by its path below the corpus directory; a refusal throws into the calling
// test.
Picture corpus_tga(const std::string& name) {
    return decode_tga(tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + name));
}

// The corpus holds the same pictures in several variants: raw and run-length, colour-mapped and
// true-colour, from the top and from the bottom. Each variant must give the same samples.
TEST(DecodeTga, CorpusVariantsAgree) {
    // The first group mixes 16, 24 and 32-bit files with colour-mapped ones, so its files agree
    // only if undefined attribute bits are left out of the layout. A file added to a group must
    // show the same picture to the last sample.
    const std::vector<std::vector<std::string>> groups = {
        {"tga-ftrvxmtrx/utc24.tga", "tga-ftrvxmtrx/ctc24.tga", "tga-ftrvxmtrx/utc32.tga", "tga-ftrvxmtrx/ctc32.tga",
         "tga-ftrvxmtrx/ucm8.tga", "tga-ftrvxmtrx/ccm8.tga", "tga-ftrvxmtrx/utc16.tga", "tga-ftrvxmtrx/ctc16.tga"},
        {"tga-ftrvxmtrx/ubw8.tga", "tga-ftrvxmtrx/cbw8.tga"},
        {"tga-ftrvxmtrx/rgb24_top_left.tga", "tga-ftrvxmtrx/rgb24_bottom_left_rle.tga"},
        {"tga-ftrvxmtrx/rgb32_bottom_left.tga", "tga-ftrvxmtrx/rgb32_top_left_rle.tga"},
        {"tga-ftrvxmtrx/monochrome8_bottom_left.tga", "tga-ftrvxmtrx/monochrome8_bottom_left_rle.tga"},
        {"tga-ftrvxmtrx/monochrome16_top_left.tga", "tga-ftrvxmtrx/monochrome16_top_left_rle.tga"},
        {"gdk-pixbuf/reftests/tga/gtk-logo-32bpp-bottom-left.tga", "gdk-pixbuf/reftests/tga/gtk-logo-32bpp-top-left.tga",
         "gdk-pixbuf/reftests/tga/gtk-logo-rle-32bpp-bottom-left.tga",
         "gdk-pixbuf/reftests/tga/gtk-logo-rle-32bpp-top-left.tga"},
        {"gdk-pixbuf/reftests/tga/gtk-logo-cmap-8bpp-top-left.tga",
         "gdk-pixbuf/reftests/tga/gtk-logo-cmap-rle-8bpp-top-left.tga"},
    };
    for (const auto& group : groups) {
        const Picture first = corpus_tga(group.front());
        for (const std::string& name : group) {
            const Picture picture = corpus_tga(name);
            // With differing layouts the sample counts would differ too; this line names the
            // cause.
            EXPECT_EQ(picture.layout(), first.layout()) << name;
            EXPECT_EQ(samples_of(picture), samples_of(first)) << name << " differs from " << group.front();
        }
    }
}

TEST(DecodeTga, VersionTwoSamplesWithUndefinedAttributesAreOpaque) {
    // These carry descriptor alpha bits, but their extension areas call the bits undefined; their
    // attribute bits are all 0, so reading them as alpha would make the pictures invisible.
    EXPECT_EQ(corpus_tga("tga-ftrvxmtrx/utc32.tga").layout(), RGB8);
    // The same rule for the single attribute bit of a 16-bit run-length file.
    EXPECT_EQ(corpus_tga("tga-ftrvxmtrx/ctc16.tga").layout(), RGB8);
    // The contrast: this file keeps its alpha, so the attribute bits are not dropped from
    // run-length or 32-bit files as such.
    EXPECT_EQ(corpus_tga("tga-ftrvxmtrx/rgb32_top_left_rle_colormap.tga").layout(), RGBA8);
}

}  // namespace
}  // namespace quantara
