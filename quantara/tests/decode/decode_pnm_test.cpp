/*
 * Feeds the decoder netpbm files written as string literals, covering plain, raw and arbitrary
 * maps, and compares size, layout and samples. A parameterised suite holds the files that decode
 * and another those that must raise DecodeError, so a new variant is a new entry in a list. The
 * samples are widened to 16 bits for comparison, which lets one table serve both sample sizes.
 * Further tests bound the time of a refusal and check that corpus files of the same picture agree.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "corpus_manifest.hpp"
#include "decoders.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by iterator, so zero bytes inside the raster survive.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// All samples, rows from the top, widened to 16 bits whatever the sample size.
std::vector<std::uint16_t> samples_of(const Picture& picture) {
    std::vector<std::uint16_t> all;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        // The layout's sample type decides which row pointer may be asked for; whatever is not U8
        // is read as 16-bit.
        if (picture.layout().type == SampleType::U8) {
            const std::uint8_t* row = picture.row<std::uint8_t>(y);
            // `row_samples` counts samples, not pixels, and going row by row assumes nothing about
            // how rows follow each other in memory.
            all.insert(all.end(), row, row + picture.row_samples());
        } else {
            const std::uint16_t* row = picture.row<std::uint16_t>(y);
            all.insert(all.end(), row, row + picture.row_samples());
        }
    }
    return all;
}

struct PnmCase {
    // Becomes part of the test's name, so it must be unique in its list and hold letters, digits
    // or underscores.
    const char* name;
    // A literal with a zero byte needs the `s` suffix, or the string would end at that byte. A hex
    // escape takes in each hex digit that follows, so a raster byte cannot be directly followed by
    // text such as "A" or "5"; the "P5" after \x09 works because P is not a hex digit.
    std::string file;
    std::uint32_t width;
    std::uint32_t height;
    Layout layout;
    // Scaled from the file's maxval to the full range and rounded: with maxval 1000, 250 gives 250
    // × 65535 / 1000 = 16383.75, so 16384; with maxval 100, 50 gives 127.5, so 128. Samples above
    // maxval are first cut to it: 20 of 10 gives 255. A maxval over 255 selects a 16-bit layout.
    std::vector<std::uint16_t> samples;
};

class PnmFiles : public ::testing::TestWithParam<PnmCase> {};

TEST_P(PnmFiles, DecodeToTheirSamples) {
    const PnmCase& c = GetParam();
    const Picture picture = decode_pnm(bytes_of(c.file));
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    EXPECT_EQ(picture.layout(), c.layout);
    EXPECT_EQ(samples_of(picture), c.samples);
}

using namespace std::string_literals;

// In the padded bitmap 0x55 0x7F is the second row: eight bits 01010101, then one bit 0, giving
// 255, 0, 255 and so on. The seven padding bits are set there, so reading them as pixels would
// show. Arbitrary maps turn the meaning round: in BLACKANDWHITE 1 is white. Their header fields
// may come in another order, and without a tuple type the depth alone picks the layout.
INSTANTIATE_TEST_SUITE_P(
    Variants, PnmFiles,
    ::testing::Values(
        // Bitmaps: 1 is black.
        PnmCase{"PlainBitmap", "P1\n3 2\n1 0 1\n0 1 0\n", 3, 2, GREY8, {0, 255, 0, 255, 0, 255}},
        PnmCase{"PlainBitmapWithoutBlanksAndWithComments", "P1 3 1\n0#one\n11", 3, 1, GREY8, {255, 0, 0}},
        // 9 pixels a row: two bytes, the second holding one bit and padding.
        PnmCase{"RawBitmapPaddedRows", "P4\n9 2\n\xAA\x80\x55\x7F"s, 9, 2, GREY8,
                {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}},
        PnmCase{"PlainGrey", "P2\n2 1\n255\n0 254\n", 2, 1, GREY8, {0, 254}},
        PnmCase{"PlainGreyMaxval1000Is16Bit", "P2\n2 2\n1000\n0 250\n500 1000\n", 2, 2, GREY16, {0, 16384, 32768, 65535}},
        PnmCase{"RawGreyMaxval100ScaledWithRounding", "P5\n3 1\n100\n\x00\x32\x64"s, 3, 1, GREY8, {0, 128, 255}},
        PnmCase{"RawGrey16BigEndian", "P5\n2 1\n65535\n\x12\x34\xFF\x00"s, 2, 1, GREY16, {0x1234, 0xFF00}},
        PnmCase{"RawRgb", "P6\n2 1\n255\n\x01\x02\x03\xFD\xFE\xFF"s, 2, 1, RGB8, {1, 2, 3, 253, 254, 255}},
        PnmCase{"RawRgbMaxval4095", "P6\n1 1\n4095\n\x0F\xFF\x08\x00\x00\x00"s, 1, 1, RGB16, {65535, 32776, 0}},
        PnmCase{"PlainRgbCommentsEverywhere", "P3#a\n#b\n2 1#c\n255 #d\n1 2 3 # e\n4 5 6\n", 2, 1, RGB8, {1, 2, 3, 4, 5, 6}},
        PnmCase{"HeaderEndsInAComment", "P5\n1 1\n255#comment\n\x07"s, 1, 1, GREY8, {7}},
        PnmCase{"SamplesAboveMaxvalCountAsMaxval", "P2\n2 1\n10\n5 20\n", 2, 1, GREY8, {128, 255}},
        PnmCase{"RawSamplesAboveMaxvalCountAsMaxval", "P5\n2 1\n10\n\x0A\xC8"s, 2, 1, GREY8, {255, 255}},
        // Arbitrary maps.
        PnmCase{"PamGrayscale", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x05\x06"s, 2, 1,
                GREY8, {5, 6}},
        PnmCase{"PamBlackAndWhiteOneIsWhite",
                "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01"s, 2, 1, GREY8, {0, 255}},
        PnmCase{"PamBlackAndWhiteAlpha",
                "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n\x01\x00"s, 1, 1,
                GREY_ALPHA8, {255, 0}},
        PnmCase{"PamGrayscaleAlpha",
                "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x05\x80"s, 1, 1,
                GREY_ALPHA8, {5, 128}},
        PnmCase{"PamRgb", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x03"s, 1, 1, RGB8,
                {1, 2, 3}},
        PnmCase{"PamRgbAlpha16",
                "P7\n# comment\nHEIGHT 1\nWIDTH 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x00\x01\x02\x03\x04\x05\x06\x07"s,
                1, 1, RGBA16, {0x0001, 0x0203, 0x0405, 0x0607}},
        PnmCase{"PamDepthWithoutTupleTypeTwo", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\x01\x02"s, 1, 1,
                GREY_ALPHA8, {1, 2}},
        PnmCase{"PamDepthWithoutTupleTypeThree", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 3\nENDHDR\n\x00\x01\x03"s, 1, 1,
                RGB8, {0, 85, 255}},
        PnmCase{"OnlyTheFirstPictureIsRead", "P5\n1 1\n255\n\x09P5\n1 1\n255\n\x0A"s, 1, 1, GREY8, {9}}),
    [](const ::testing::TestParamInfo<PnmCase>& param_info) { return std::string(param_info.param.name); });

// A file that must not decode; the name states the one thing wrong with it.
struct RefusalCase {
    const char* name;
    std::string file;
};

class PnmRefusals : public ::testing::TestWithParam<RefusalCase> {};

// DecodeError is required by type, so a standard exception such as std::bad_alloc or
// std::out_of_range would fail the test.
TEST_P(PnmRefusals, AreDecodeErrors) { EXPECT_THROW(decode_pnm(bytes_of(GetParam().file)), DecodeError); }

// The cut rasters fall just short: the 9 × 2 bitmap needs 2 bytes a row, 4 in all, and has 3; the
// 16-bit RGB pixel needs 6 and has 5. Cases about header fields mostly carry enough raster, so
// that the header is what gets refused. The last two claim far more than the decoding limit:
// 100000 × 100000 × 4 channels × 2 bytes is 80 billion.
INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, PnmRefusals,
    ::testing::Values(
        RefusalCase{"Empty", ""}, RefusalCase{"MagicOnly", "P6"}, RefusalCase{"UnknownMagic", "P9\n1 1\n255\n\x00"s},
        RefusalCase{"NotAMagic", "Q6\n1 1\n255\n\x00\x00\x00"s},
        RefusalCase{"HeaderCut", "P6\n1 1\n"}, RefusalCase{"NoBlankAfterMaxval", "P5\n1 1\n255"},
        RefusalCase{"ZeroWidth", "P5\n0 1\n255\n\x00"s}, RefusalCase{"NegativeHeight", "P5\n1 -1\n255\n\x00"s},
        RefusalCase{"WidthOverflowing", "P5\n99999999999999999999 1\n255\n\x00"s},
        RefusalCase{"MaxvalZero", "P5\n1 1\n0\n\x00"s}, RefusalCase{"MaxvalTooLarge", "P5\n1 1\n65536\n\x00\x00"s},
        RefusalCase{"RawGreyCut", "P5\n2 2\n255\n\x00\x00\x00"s},
        RefusalCase{"Raw16BitCutMidSample", "P6\n1 1\n65535\n\x00\x00\x00\x00\x00"s},
        RefusalCase{"RawBitmapCut", "P4\n9 2\n\x00\x00\x00"s}, RefusalCase{"PlainBitmapCut", "P1\n3 2\n1 0 1 0 1"},
        RefusalCase{"PlainBitmapBadDigit", "P1\n2 1\n1 2"}, RefusalCase{"PlainGreyCut", "P2\n2 2\n255\n1 2 3"},
        RefusalCase{"PlainSampleNotANumber", "P2\n2 1\n255\n1 x"},
        RefusalCase{"PamWithoutEndOfHeader", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n\x00"s},
        RefusalCase{"PamUnknownField", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOUR 3\nENDHDR\n\x00"s},
        RefusalCase{"PamUnknownTupleType", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x00\x00\x00\x00"s},
        RefusalCase{"PamDepthNotMatchingTupleType", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x00\x00\x00"s},
        RefusalCase{"PamDepthFiveWithoutTupleType", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\x00\x00\x00\x00\x00"s},
        RefusalCase{"PamWithoutMaxval", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\n\x00"s},
        RefusalCase{"PamRasterCut", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03\x04"s},
        RefusalCase{"HugeSizes", "P6\n100000 100000\n255\n\x00\x00\x00"s},
        RefusalCase{"HugePam", "P7\nWIDTH 100000\nHEIGHT 100000\nDEPTH 4\nMAXVAL 65535\nENDHDR\n\x00"s}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) { return std::string(param_info.param.name); });

TEST(DecodePnm, ClaimsThatFitTheLimitButLackTheirRasterAreRefusedQuickly) {
    // 20000 × 20000 fits the decoding limit; none of these files holds that raster, and each is
    // refused before its pixels are allocated.
    const auto start = std::chrono::steady_clock::now();
    // One file for each way of storing the raster. Decoded, each would take 400 million bytes,
    // below 512 MiB, so the limit alone does not refuse them. The raw bitmap would need 2500 bytes
    // a row, 50 million in all; the plain ones at least one character a sample.
    for (const char* file : {"P5\n20000 20000\n255\n\x00", "P4\n20000 20000\n\x00", "P2\n20000 20000\n255\n1 2 3",
                             "P1\n20000 20000\n0101"}) {
        EXPECT_THROW(decode_pnm(bytes_of(file)), DecodeError) << file;
    }
    // One second for the four files together; work in proportion to the claimed pixels would show
    // up here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(DecodePnm, CorpusFilesMeetTheirExpectations) { testing::expect_corpus_outcomes("pnm", decode_pnm); }

// The name is relative to the corpus directory. A refused or unreadable file throws out of the
// test that called.
Picture corpus_pnm(const std::string& name) {
    return decode_pnm(tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/" + name));
}

// The corpus holds the same pictures as plain, raw and arbitrary maps; each must give the same
// samples.
TEST(DecodePnm, CorpusVariantsAgree) {
    const std::vector<std::vector<std::string>> groups = {
        {"generated/pnm/p6_rgb8.ppm", "generated/pnm/p3_plain_rgb8.ppm", "generated/pnm/pam_rgb.pam"},
        {"generated/pnm/p5_gray8.pgm", "generated/pnm/p2_plain_gray8.pgm", "generated/pnm/pam_grayscale.pam"},
        {"generated/pnm/p4_bitmap.pbm", "generated/pnm/p1_plain_bitmap.pbm", "generated/pnm/pam_blackandwhite.pam"},
    };
    // The first file of a group is the reference for the rest.
    for (const auto& group : groups) {
        const Picture first = corpus_pnm(group.front());
        for (const std::string& name : group) {
            const Picture picture = corpus_pnm(name);
            // Layouts are compared separately because `samples_of` widens: equal numbers from an
            // 8-bit and a 16-bit picture would look the same.
            EXPECT_EQ(picture.layout(), first.layout()) << name;
            EXPECT_EQ(samples_of(picture), samples_of(first)) << name << " differs from " << group.front();
        }
    }
}

TEST(DecodePnm, SixteenBitCorpusPictureIsTheEightBitOneWidened) {
    const Picture eight = corpus_pnm("generated/pnm/p6_rgb8.ppm");
    const Picture sixteen = corpus_pnm("generated/pnm/p6_rgb16.ppm");
    ASSERT_EQ(sixteen.layout(), RGB16);
    std::vector<std::uint16_t> widened = samples_of(eight);
    // 257 is 65535 / 255, so the byte is repeated in both halves: 0x12 becomes 0x1212, and 255
    // becomes 65535.
    for (std::uint16_t& sample : widened) sample = static_cast<std::uint16_t>(sample * 257);
    EXPECT_EQ(samples_of(sixteen), widened);
}

}  // namespace
}  // namespace quantara
