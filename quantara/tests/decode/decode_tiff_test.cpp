/*
 * Checks decode_tiff against TIFF files built in memory, comparing layout, size and every byte of
 * the resulting picture. Well-formed variants come from a table whose shapes and samples go
 * through write_tiff and one parameterised test. Damaged or oversized files are mostly assembled
 * byte by byte by hand_tiff, because their directory has to contradict their data, and must end in
 * DecodeError. A plain hand-written file is decoded as well, so that a refusal can be put down to
 * the damage and not to the builder. The last test runs the same decoder over a corpus.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "corpus_manifest.hpp"
#include "decoders.hpp"
#include "picture_samples.hpp"
#include "process_runner.hpp"
#include "tiff_fixture.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Samples as the bytes of the host's own order, as libtiff both takes and gives them.
template <class T>
Bytes raw(std::initializer_list<T> values) {
    // T has to be trivially copyable, since its bytes are copied as they lie in memory. The size
    // counts bytes, so two uint16_t values give four.
    Bytes out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}
Bytes u8s(std::initializer_list<std::uint8_t> v) { return Bytes(v); }
Bytes u16s(std::initializer_list<std::uint16_t> v) { return raw(v); }
Bytes f32s(std::initializer_list<float> v) { return raw(v); }

// A pattern of `count` samples of `bytes` each, different from one sample to the next.
Bytes pattern(std::size_t count, std::size_t bytes) {
    Bytes out(count * bytes);
    // The factor 37 is odd, so the bytes run through all 256 values before repeating, and i / 251
    // shifts the next round: byte 0 is 11, byte 1 is 48, and byte 256 is 12 instead of 11 again. A
    // row, tile or plane put in the wrong place therefore shows up in the comparison.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 37 + 11 + i / 251);
    return out;
}

using testing::TiffShape;
using testing::write_tiff;

using testing::bytes_of;

// RGBA pixels from a string of 'W' (white) and 'B' (black).
Bytes black_and_white(const std::string& pixels) {
    // The bilevel case reads each row from the high bit down with 1 as white: 0xA0 0x40 is
    // 10100000 01, hence "WBWBBBBBBW". Rows start on a byte, so with a width of 10 the low six
    // bits of the second byte are padding.
    Bytes out;
    for (const char p : pixels) {
        // Any character but 'W' gives black; alpha is 255 either way.
        const std::uint8_t v = p == 'W' ? 255 : 0;
        out.insert(out.end(), {v, v, v, 255});
    }
    return out;
}

// One row of the table. Both byte strings list the samples pixel by pixel, also where the shape
// asks for separate planes, so a planar case can expect its own input back. Since an empty
// `expected` stands for `samples`, a case cannot ask for a picture without bytes.
struct DecodeCase {
    const char* name;
    TiffShape shape;
    Bytes samples;
    Layout layout;
    Bytes expected;  // empty: the same as `samples`
};

// Sets just the five basic fields; the rest keep the defaults of TiffShape until with() changes
// them.
TiffShape shape(std::uint32_t width, std::uint32_t height, std::uint16_t samples, std::uint16_t bits, std::uint16_t photometric) {
    TiffShape s;
    s.width = width;
    s.height = height;
    s.samples = samples;
    s.bits = bits;
    s.photometric = photometric;
    return s;
}

// Works on its own copy, so a shape can be built and adjusted inside one table entry. The plain
// function pointer accepts only lambdas without captures.
TiffShape with(TiffShape s, void (*change)(TiffShape&)) {
    change(s);
    return s;
}

const std::vector<DecodeCase>& decode_cases() {
    static const std::vector<DecodeCase> cases = {
        {"grey8", shape(3, 2, 1, 8, PHOTOMETRIC_MINISBLACK), u8s({0, 1, 2, 100, 200, 255}), GREY8, {}},
        {"grey8_min_is_white_inverted", shape(3, 1, 1, 8, PHOTOMETRIC_MINISWHITE), u8s({0, 10, 255}), GREY8, u8s({255, 245, 0})},
        {"grey16_min_is_white_inverted", shape(2, 1, 1, 16, PHOTOMETRIC_MINISWHITE), u16s({0, 0x1234}), GREY16, u16s({0xFFFF, 0xEDCB})},
        {"grey16_one_row_per_strip", with(shape(5, 7, 1, 16, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.rows_per_strip = 1; }),
         pattern(35, 2), GREY16, {}},
        // Associated alpha: colour divided by alpha, rounded to nearest, capped; alpha 0 is black.
        {"grey_alpha8_associated", with(shape(4, 2, 2, 8, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.extra = {EXTRASAMPLE_ASSOCALPHA}; }),
         u8s({0, 0, 50, 100, 200, 255, 30, 60, 255, 128, 7, 0, 1, 2, 128, 255}), GREY_ALPHA8,
         u8s({0, 0, 128, 100, 200, 255, 128, 60, 255, 128, 0, 0, 128, 2, 128, 255})},
        {"rgba8_associated", with(shape(3, 1, 4, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extra = {EXTRASAMPLE_ASSOCALPHA}; }),
         u8s({185, 0, 0, 185, 100, 50, 200, 128, 9, 9, 9, 0}), RGBA8, u8s({255, 0, 0, 185, 199, 100, 255, 128, 0, 0, 0, 0})},
        {"grey_alpha16", with(shape(3, 3, 2, 16, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.extra = {EXTRASAMPLE_UNASSALPHA}; }),
         pattern(18, 2), GREY_ALPHA16, {}},
        {"grey_with_unspecified_extra_sample", with(shape(2, 1, 2, 8, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.extra = {EXTRASAMPLE_UNSPECIFIED}; }),
         u8s({10, 99, 20, 98}), GREY8, u8s({10, 20})},
        {"rgb8", shape(5, 3, 3, 8, PHOTOMETRIC_RGB), pattern(45, 1), RGB8, {}},
        {"rgb8_lzw", with(shape(9, 5, 3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.compression = COMPRESSION_LZW; }), pattern(135, 1), RGB8, {}},
        {"rgb16_deflate", with(shape(6, 4, 3, 16, PHOTOMETRIC_RGB), [](TiffShape& s) { s.compression = COMPRESSION_ADOBE_DEFLATE; }),
         pattern(72, 2), RGB16, {}},
        {"rgb8_packbits_separate_planes",
         with(shape(5, 4, 3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.planar = PLANARCONFIG_SEPARATE; s.compression = COMPRESSION_PACKBITS; }),
         pattern(60, 1), RGB8, {}},
        {"rgba8_unassociated", with(shape(3, 2, 4, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extra = {EXTRASAMPLE_UNASSALPHA}; }),
         pattern(24, 1), RGBA8, {}},
        {"rgba16_associated", with(shape(2, 1, 4, 16, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extra = {EXTRASAMPLE_ASSOCALPHA}; }),
         u16s({16384, 32768, 65535, 32768, 100, 200, 300, 0}), RGBA16, u16s({32768, 65535, 65535, 32768, 0, 0, 0, 0})},
        {"rgb_with_unspecified_extra_sample", with(shape(2, 1, 4, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extra = {EXTRASAMPLE_UNSPECIFIED}; }),
         u8s({1, 2, 3, 4, 5, 6, 7, 8}), RGB8, u8s({1, 2, 3, 5, 6, 7})},
        {"rgba_and_one_more_extra_sample",
         with(shape(2, 1, 5, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.extra = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}; }),
         u8s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), RGBA8, u8s({1, 2, 3, 4, 6, 7, 8, 9})},
        {"rgb8_tiled_with_partial_tiles", with(shape(20, 18, 3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.tile = 16; }),
         pattern(20 * 18 * 3, 1), RGB8, {}},
        {"rgba16_tiled_separate_planes_zip",
         with(shape(17, 33, 4, 16, PHOTOMETRIC_RGB),
              [](TiffShape& s) { s.tile = 16; s.planar = PLANARCONFIG_SEPARATE; s.extra = {EXTRASAMPLE_UNASSALPHA}; s.compression = COMPRESSION_ADOBE_DEFLATE; }),
         pattern(17 * 33 * 4, 2), RGBA16, {}},
        {"rgb_float", with(shape(2, 1, 3, 32, PHOTOMETRIC_RGB), [](TiffShape& s) { s.sample_format = SAMPLEFORMAT_IEEEFP; }),
         f32s({0.0f, 0.5f, 1.0f, -2.0f, 1000.0f, 0.25f}), RGB_F32, {}},
        {"rgba_float_separate_planes_associated",
         with(shape(3, 1, 4, 32, PHOTOMETRIC_RGB),
              [](TiffShape& s) { s.sample_format = SAMPLEFORMAT_IEEEFP; s.planar = PLANARCONFIG_SEPARATE; s.extra = {EXTRASAMPLE_ASSOCALPHA}; }),
         f32s({0.125f, 0.25f, 0.375f, 0.5f, 1.5f, 2.5f, 3.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f}), RGBA_F32,
         f32s({0.25f, 0.5f, 0.75f, 0.5f, 1.5f, 2.5f, 3.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f})},
        {"rgba_float_unassociated_kept", with(shape(1, 1, 4, 32, PHOTOMETRIC_RGB),
                                             [](TiffShape& s) { s.sample_format = SAMPLEFORMAT_IEEEFP; s.extra = {EXTRASAMPLE_UNASSALPHA}; }),
         f32s({0.125f, 0.25f, 0.375f, 0.5f}), RGBA_F32, {}},
        {"grey_float_spread_to_rgb", with(shape(2, 1, 1, 32, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.sample_format = SAMPLEFORMAT_IEEEFP; }),
         f32s({0.25f, 4.0f}), RGB_F32, f32s({0.25f, 0.25f, 0.25f, 4.0f, 4.0f, 4.0f})},
        // The orientation is reported with the picture, which is kept as stored.
        {"bottom_left_orientation_keeps_the_stored_rows",
         with(shape(2, 3, 1, 8, PHOTOMETRIC_MINISBLACK), [](TiffShape& s) { s.orientation = ORIENTATION_BOTLEFT; }),
         u8s({1, 2, 3, 4, 5, 6}), GREY8, {}},
        {"top_right_orientation_keeps_the_stored_rows",
         with(shape(3, 1, 3, 8, PHOTOMETRIC_RGB), [](TiffShape& s) { s.orientation = ORIENTATION_TOPRIGHT; }),
         u8s({1, 2, 3, 4, 5, 6, 7, 8, 9}), RGB8, {}},
        {"palette_through_the_rgba_reader",
         with(shape(3, 1, 1, 8, PHOTOMETRIC_PALETTE),
              [](TiffShape& s) {
                  // The map holds 256 reds, then 256 greens, then 256 blues, one for each value of
                  // an 8-bit index. Entries left at 0 make index 0 black.
                  s.colour_map.assign(3 * 256, 0);
                  s.colour_map[1] = 0xFFFF;            // index 1: red
                  s.colour_map[256 + 2] = 0xFFFF;      // index 2: green
                  // 0x8080 is 128 * 257, so it comes to exactly 128 in 8 bits whether it is scaled
                  // or cut to its high byte.
                  s.colour_map[512 + 2] = 0x8080;      //          and half blue
              }),
         u8s({0, 1, 2}), RGBA8, u8s({0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 128, 255})},
        {"bilevel_through_the_rgba_reader", shape(10, 2, 1, 1, PHOTOMETRIC_MINISBLACK), u8s({0xA0, 0x40, 0xFF, 0xC0}), RGBA8,
         black_and_white("WBWBBBBBBW" "WWWWWWWWWW")},
    };
    return cases;
}

// Carries no state; it exists so that TEST_P can be instantiated over the table.
class DecodeTiffCase : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTiffCase, DecodesToTheExpectedSamples) {
    const DecodeCase& c = GetParam();
    const Picture picture = decode_tiff(write_tiff(c.shape, c.samples));
    EXPECT_EQ(picture.width(), c.shape.width);
    EXPECT_EQ(picture.height(), c.shape.height);
    // Stops here on a mismatch, as comparing the bytes of two different layouts would only add
    // noise.
    ASSERT_EQ(picture.layout(), c.layout);
    EXPECT_EQ(bytes_of(picture), c.expected.empty() ? c.samples : c.expected);
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Variants, DecodeTiffCase, ::testing::ValuesIn(decode_cases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& case_info) { return std::string(case_info.param.name); });

// A little-endian TIFF written by hand: the directory right after the header, its out-of-line
// values after it, then `data`; so that the pixel data can be cut off while the directory stays.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    // Held as 32 bits for both types; for a SHORT only the low 16 bits are written.
    std::vector<std::uint32_t> values;
};

// Values of the entry tagged `data_offset_tag` are given relative to the start of `data` and
// turned into file offsets here. Nothing else is checked or corrected, which lets a caller
// describe strips that do not exist. The entries are taken by value because they are sorted and
// changed.
Bytes hand_tiff(std::vector<Entry> entries, const Bytes& data, std::uint16_t data_offset_tag = TIFFTAG_STRIPOFFSETS) {
    // TIFF wants directory entries in ascending tag order; sorting here lets callers append a tag
    // at the end.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Two bytes for the entry count, 12 for each entry, four for the offset of the next directory.
    const std::uint32_t directory_size = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::uint32_t extra_size = 0;
    // The out-of-line values must be measured before anything is written, because the strip
    // offsets inside the directory depend on their total. The limit of four bytes has to match the
    // one used when writing below.
    for (const Entry& e : entries) {
        const std::uint32_t bytes = static_cast<std::uint32_t>(e.values.size()) * (e.type == 3 ? 2u : 4u);
        if (bytes > 4) extra_size += bytes;
    }
    // For the 4 x 2 picture of HandWrittenFileDecodes: nine entries give a directory of 114 bytes,
    // and 6 + 8 + 8 bytes lie out of line, so the data starts at 8 + 114 + 22 = 144 and the strip
    // offsets 0 and 12 become 144 and 156.
    const std::uint32_t data_offset = 8 + directory_size + extra_size;
    // Little-endian mark, the number 42, and the offset 8 of the first directory.
    Bytes out{'I', 'I', 42, 0, 8, 0, 0, 0};
    Bytes extra;
    // Writes the low byte first by shifting, so the result does not depend on the byte order of
    // the host.
    const auto put = [](Bytes& to, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (Entry& e : entries) {
        if (e.tag == data_offset_tag) {
            for (std::uint32_t& v : e.values) v += data_offset;
        }
        const int size = e.type == 3 ? 2 : 4;
        put(out, e.tag, 2);
        put(out, e.type, 2);
        put(out, static_cast<std::uint32_t>(e.values.size()), 4);
        Bytes value;
        for (const std::uint32_t v : e.values) put(value, v, size);
        if (value.size() <= 4) {
            // A value of up to four bytes sits in the entry itself, at the front of the field,
            // with zeros behind it.
            value.resize(4, 0);
            out.insert(out.end(), value.begin(), value.end());
        } else {
            // The offset uses the size of `extra` before this value is appended, so the two
            // statements must stay in this order.
            put(out, 8 + directory_size + static_cast<std::uint32_t>(extra.size()), 4);
            extra.insert(extra.end(), value.begin(), value.end());
        }
    }
    // A next-directory offset of 0 ends the chain: the file has one picture.
    put(out, 0, 4);
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Describes an uncompressed 8-bit RGB picture. `offsets` are relative to the pixel data and, like
// `counts`, should have one element per strip; the damaged files break this on purpose.
std::vector<Entry> rgb_entries(std::uint32_t width, std::uint32_t height, std::uint32_t rows_per_strip,
                               std::vector<std::uint32_t> offsets, std::vector<std::uint32_t> counts) {
    return {{TIFFTAG_IMAGEWIDTH, 4, {width}},       {TIFFTAG_IMAGELENGTH, 4, {height}},
            {TIFFTAG_BITSPERSAMPLE, 3, {8, 8, 8}},  {TIFFTAG_COMPRESSION, 3, {COMPRESSION_NONE}},
            {TIFFTAG_PHOTOMETRIC, 3, {PHOTOMETRIC_RGB}}, {TIFFTAG_STRIPOFFSETS, 4, std::move(offsets)},
            {TIFFTAG_SAMPLESPERPIXEL, 3, {3}},      {TIFFTAG_ROWSPERSTRIP, 4, {rows_per_strip}},
            {TIFFTAG_STRIPBYTECOUNTS, 4, std::move(counts)}};
}

TEST(DecodeTiff, HandWrittenFileDecodes) {
    // Two strips of one row each, 4 * 3 = 12 bytes, placed one after the other.
    const Bytes data = pattern(4 * 2 * 3, 1);
    const Picture picture = decode_tiff(hand_tiff(rgb_entries(4, 2, 1, {0, 12}, {12, 12}), data));
    ASSERT_EQ(picture.layout(), RGB8);
    EXPECT_EQ(bytes_of(picture), data);
}

// Signed samples go through libtiff's RGBA reader, which hands over associated alpha as stored
// and premultiplies unassociated alpha: both come out divided.
TEST(DecodeTiff, RgbaReaderGivesStraightColour) {
    const auto rgba_file = [](std::uint16_t extra_sample, const Bytes& data) {
        TiffShape s = shape(3, 1, 4, 8, PHOTOMETRIC_RGB);
        s.sample_format = SAMPLEFORMAT_INT;
        s.extra = {extra_sample};
        return write_tiff(s, data);
    };
    // With associated alpha, 100 at alpha 128 becomes 199. With unassociated alpha it is first
    // premultiplied to 50 and then divided back to 100, so these values survive the round trip.
    // Colour at alpha 0 cannot be recovered and comes out as 0 both times.
    const Bytes stored = {185, 0, 0, 185, 100, 50, 0, 128, 9, 9, 9, 0};
    const Picture associated = decode_tiff(rgba_file(EXTRASAMPLE_ASSOCALPHA, stored));
    ASSERT_EQ(associated.layout(), RGBA8);
    EXPECT_EQ(bytes_of(associated), u8s({255, 0, 0, 185, 199, 100, 0, 128, 0, 0, 0, 0}));
    const Picture unassociated = decode_tiff(rgba_file(EXTRASAMPLE_UNASSALPHA, stored));
    ASSERT_EQ(unassociated.layout(), RGBA8);
    EXPECT_EQ(bytes_of(unassociated), u8s({185, 0, 0, 185, 100, 50, 0, 128, 0, 0, 0, 0}));
}

TEST(DecodeTiff, DamagedFilesAreRefused) {
    const Bytes data = pattern(16 * 16 * 3, 1);
    // Intact: one strip of 16 rows of 48 bytes, 768 in all. The cut versions below are taken from
    // it, and the directory comes first, so dropping the last 384 bytes loses pixels only.
    const Bytes whole = hand_tiff(rgb_entries(16, 16, 16, {0}, {768}), data);
    const Bytes written = write_tiff(shape(8, 8, 3, 8, PHOTOMETRIC_RGB), pattern(192, 1));

    // The later entries have a well-formed directory that disagrees with the 768 bytes present: a
    // strip at offset 5000, one strip listed where 16 rows need 16, 100000 x 100000 pixels that
    // would take 30 GB, and a single row of 0x40000000 pixels, 3 GiB long.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not a TIFF file", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0}},
        {"header only", Bytes(whole.begin(), whole.begin() + 8)},
        {"pixel data cut in half", Bytes(whole.begin(), whole.end() - 384)},
        {"libtiff file without its directory", Bytes(written.begin(), written.begin() + static_cast<long>(written.size() / 2))},
        {"strip past the end of the file", hand_tiff(rgb_entries(16, 16, 16, {5000}, {768}), data)},
        {"strip table shorter than the picture", hand_tiff(rgb_entries(16, 16, 1, {0}, {48}), data)},
        {"huge picture", hand_tiff(rgb_entries(100000, 100000, 100000, {0}, {768}), data)},
        {"huge picture of single rows", hand_tiff(rgb_entries(100000, 100000, 1, {0}, {768}), data)},
        {"huge strip of a small picture", hand_tiff(rgb_entries(0x40000000, 1, 1, {0}, {768}), data)},
    };
    for (const auto& [name, file] : cases) {
        // Only DecodeError passes; another exception type, such as a failed allocation, fails the
        // case.
        EXPECT_THROW(decode_tiff(file), DecodeError) << name;
    }
}

// Small files whose picture and strip fit the limit, but whose codec or predictor would take as
// much again inside libtiff: refused before the picture is read.
TEST(DecodeTiff, LibtiffBuffersCountTowardTheLimit) {
    const Bytes junk = pattern(16, 1);
    // Makes a one-strip file, as the rows per strip equal the height, whose strip claims exactly
    // the 16 bytes of `junk`.
    const auto grey = [&](std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t format,
                          std::uint32_t compression, std::uint32_t predictor) {
        std::vector<Entry> entries = {
            {TIFFTAG_IMAGEWIDTH, 4, {width}},         {TIFFTAG_IMAGELENGTH, 4, {height}},
            {TIFFTAG_BITSPERSAMPLE, 3, {bits}},       {TIFFTAG_COMPRESSION, 3, {compression}},
            {TIFFTAG_PHOTOMETRIC, 3, {PHOTOMETRIC_MINISBLACK}}, {TIFFTAG_STRIPOFFSETS, 4, {0}},
            {TIFFTAG_SAMPLESPERPIXEL, 3, {1}},        {TIFFTAG_ROWSPERSTRIP, 4, {height}},
            {TIFFTAG_STRIPBYTECOUNTS, 4, {16}},       {TIFFTAG_SAMPLEFORMAT, 3, {format}}};
        // Left out when unused, since a missing tag already means no predictor.
        if (predictor != PREDICTOR_NONE) entries.push_back({TIFFTAG_PREDICTOR, 3, {predictor}});
        return hand_tiff(entries, junk);
    };
    struct Case {
        const char* name;
        Bytes file;
        bool past_limit;  // else refused for its 16 bytes of data
    };
    // Each file past the limit is paired with one of the same size that stays under it, so only
    // the codec or predictor can make the difference. For 16000 x 16000, picture and strip take
    // about 244 MiB each, 488 together, and 16-bit samples add another 488. For the float files,
    // 375 + 125 = 500 MiB fits into 512, and one more copy of the strip makes 625.
    const std::vector<Case> cases = {
        // 256 MB of 8-bit grey in one strip, which PixarLog decodes through 16-bit samples, and
        // the same with a codec that needs no such buffer.
        {"PixarLog", grey(16000, 16000, 8, SAMPLEFORMAT_UINT, COMPRESSION_PIXARLOG, PREDICTOR_NONE), true},
        {"LZW", grey(16000, 16000, 8, SAMPLEFORMAT_UINT, COMPRESSION_LZW, PREDICTOR_NONE), false},
        // 375 MiB of float RGB from one 125 MiB strip, which the floating-point predictor copies.
        {"floating-point predictor", grey(8000, 4096, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT), true},
        {"no predictor", grey(8000, 4096, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_LZW, PREDICTOR_NONE), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand instead of with EXPECT_THROW because all four files are refused and only
        // the message tells the reasons apart.
        try {
            (void)decode_tiff(c.file);
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& error) {
            const std::string message = error.what();
            if (c.past_limit) {
                EXPECT_EQ(message, "TIFF picture with libtiff's buffers is over the 512 MiB decoding limit");
            } else {
                // A message that speaks of the limit would mean that the size check had counted a
                // buffer this file does not need.
                EXPECT_EQ(message.find("limit"), std::string::npos) << message;
            }
        }
    }
}

TEST(DecodeTiff, CorpusFilesMeetTheirExpectations) {
    testing::expect_corpus_outcomes("tiff", &decode_tiff);
}

}  // namespace
}  // namespace quantara
