/*
 * Builds small JPEG files in memory, decodes them and compares size, layout and samples with what
 * was encoded. The pictures are flat, single-colour areas, so the loss of the coding stays within
 * a small tolerance. The refusal tests start from a valid file, cut, damage or patch it, and
 * expect DecodeError. The orientation test also writes its files to disk, because the streamed
 * decode reads from a path, and the last test runs the decoder over the corpus.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "exif_block.hpp"
#include "jpeg_fixture.hpp"
#include "process_runner.hpp"
#include "corpus_manifest.hpp"
#include "picture_samples.hpp"

namespace quantara {
namespace {

using testing::samples_of;

using testing::encode_jpeg;

// Lossy coding of flat areas stays within a few levels.
void expect_near(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected, int tolerance) {
    // ASSERT leaves this helper when the sizes differ, so the loop cannot index past the end of
    // `expected`.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
    }
}

std::vector<std::uint8_t> repeat(std::vector<std::uint8_t> pixel, std::size_t count) {
    std::vector<std::uint8_t> all;
    for (std::size_t i = 0; i < count; ++i) all.insert(all.end(), pixel.begin(), pixel.end());
    return all;
}

TEST(DecodeJpeg, GreyStaysGrey) {
    const auto samples = repeat({77}, 16 * 8);
    const Picture picture = decode_jpeg(encode_jpeg(16, 8, 1, samples));
    EXPECT_EQ(picture.width(), 16u);
    EXPECT_EQ(picture.height(), 8u);
    EXPECT_EQ(picture.layout(), GREY8);
    expect_near(samples_of(picture), samples, 1);
}

TEST(DecodeJpeg, ColourGivesRgb) {
    const auto samples = repeat({200, 40, 90}, 17 * 9);  // odd sizes: partial blocks at the edges
    const Picture picture = decode_jpeg(encode_jpeg(17, 9, 3, samples));
    EXPECT_EQ(picture.width(), 17u);
    EXPECT_EQ(picture.height(), 9u);
    EXPECT_EQ(picture.layout(), RGB8);
    expect_near(samples_of(picture), samples, 3);
}

TEST(DecodeJpeg, AdobeCmykGivesRgb) {
    // Adobe files store 255 − ink: no ink reads as white; full magenta and yellow ink as red.
    struct Case {
        std::vector<std::uint8_t> stored;
        std::vector<std::uint8_t> rgb;
    };
    // Each colour is its stored ink sample times the stored black sample over 255. The last case
    // gives 255 × 128 / 255 = 128 in each channel; the second gives red 255 × 255 / 255 = 255,
    // with green and blue 0.
    const std::vector<Case> cases = {
        {{255, 255, 255, 255}, {255, 255, 255}},
        {{255, 0, 0, 255}, {255, 0, 0}},
        {{255, 255, 255, 0}, {0, 0, 0}},
        {{255, 255, 255, 128}, {128, 128, 128}},
    };
    for (const auto& c : cases) {
        const Picture picture = decode_jpeg(encode_jpeg(8, 8, 4, repeat(c.stored, 64)));
        EXPECT_EQ(picture.layout(), RGB8);
        expect_near(samples_of(picture), repeat(c.rgb, 64), 3);
    }
}

TEST(DecodeJpeg, DamagedFilesAreRefusedQuietly) {
    const std::vector<std::uint8_t> good = encode_jpeg(8, 8, 3, repeat({1, 2, 3}, 64));
    // The undamaged file must decode, or the refusals below would prove nothing about the damage.
    ASSERT_NO_THROW(decode_jpeg(good));
    EXPECT_THROW(decode_jpeg(FileBytes()), DecodeError);
    EXPECT_THROW(decode_jpeg(FileBytes(good.data(), 20)), DecodeError);
    std::vector<std::uint8_t> not_jpeg = good;
    // Second byte of the start-of-image marker FF D8; with 00 there the file no longer opens as a
    // JPEG.
    not_jpeg[1] = 0x00;
    EXPECT_THROW(decode_jpeg(not_jpeg), DecodeError);
}

TEST(DecodeJpeg, HugeHeaderIsRefusedBeforeAllocating) {
    std::vector<std::uint8_t> jpeg = encode_jpeg(8, 8, 3, repeat({1, 2, 3}, 64));
    // The header now claims 60000 × 60000 × 3 = 10.8 billion bytes, while the compressed data is
    // still that of an 8 × 8 picture.
    testing::patch_jpeg_size(jpeg, 60000, 60000);
    try {
        decode_jpeg(jpeg);
        FAIL() << "a 60000x60000 picture was accepted";
    } catch (const DecodeError& error) {
        // The missing image data could raise a DecodeError too; the limit in the message shows
        // which check refused the file.
        EXPECT_NE(std::string(error.what()).find("512 MiB"), std::string::npos) << error.what();
    }
}

TEST(DecodeJpeg, ProgressiveFilesCountTheirCoefficientBuffer) {
    // 12000 × 12000 RGB is 432 MB of pixels, under the limit alone; a progressive file also keeps
    // every coefficient of the whole picture while it decodes.
    std::vector<std::uint8_t> jpeg = encode_jpeg(8, 8, 3, repeat({1, 2, 3}, 64), 95, true);
    ASSERT_NO_THROW(decode_jpeg(jpeg));
    // At two bytes a coefficient, one full-resolution component adds 12000 × 12000 × 2 = 288 MB to
    // the 432 MB of pixels: 720 MB, past the 537 MB that 512 MiB amounts to.
    testing::patch_jpeg_size(jpeg, 12000, 12000);
    try {
        decode_jpeg(jpeg);
        FAIL() << "a 12000x12000 progressive picture was accepted";
    } catch (const DecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("512 MiB"), std::string::npos) << error.what();
    }
}

// Every JPEG of the picture corpus decodes or is refused as its manifest expects.
// An APP1 segment of `payload` (of at most 65533 bytes).
std::vector<std::uint8_t> app1(const std::vector<std::uint8_t>& payload) {
    // The length field counts its own two bytes but not the marker, and is stored high byte first.
    // A payload of 65000 bytes gives 65002, written as FD EA; 65533 is the largest that still fits
    // 16 bits.
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> out = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    for (const std::uint8_t b : payload) out.push_back(b);
    return out;
}

std::vector<std::uint8_t> exif_payload(std::uint16_t orientation) {
    std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    for (const std::uint8_t b : testing::orientation_exif(orientation)) payload.push_back(b);
    return payload;
}

// The first APP1 segment that holds EXIF gives the orientation, in the whole and the streamed
// decode alike; other APP1 segments, however many, are passed over; the picture is as stored.
TEST(DecodeJpeg, OrientationComesFromTheFirstExifSegment) {
    const auto samples = repeat({200, 40, 90}, 16 * 8);
    const auto plain = encode_jpeg(16, 8, 3, samples);
    // After its name this payload holds "MM", 0, 42, the start of a big-endian TIFF block. A
    // reader that searched for that pattern, without asking for the "Exif" prefix, would be misled
    // here.
    const std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0, 'M', 'M', 0, 42};
    std::vector<std::uint8_t> many_others;
    for (int i = 0; i < 3000; ++i) {
        for (const std::uint8_t b : app1(xmp)) many_others.push_back(b);
    }
    std::vector<std::uint8_t> large_other(65000, 0x20);
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> segments;
        std::uint8_t expected;
    };
    // An out-of-range value in the first EXIF segment gives 1 and does not hand over to the second
    // segment. A bare TIFF block without the prefix does not count as EXIF, and the empty segment,
    // whose length field is 2, must not end the search.
    const std::vector<Case> cases = {
        {"none", {}, 1},
        {"one", {app1(exif_payload(6))}, 6},
        {"after another APP1", {app1(xmp), app1(exif_payload(3))}, 3},
        {"after a large APP1", {app1(large_other), app1(exif_payload(5))}, 5},
        {"after thousands of APP1s", {many_others, app1(exif_payload(7))}, 7},
        {"first of two", {app1(exif_payload(8)), app1(exif_payload(2))}, 8},
        {"out of range", {app1(exif_payload(9)), app1(exif_payload(2))}, 1},
        {"no EXIF prefix", {app1(testing::orientation_exif(6))}, 1},
        {"empty segment", {app1({}), app1(exif_payload(4))}, 4},
    };
    const tolvane::testing::ScratchDir dir;
    for (const Case& c : cases) {
        // The segments go between the two bytes of the start marker and the rest of the plain
        // file, so the compressed picture is untouched.
        std::vector<std::uint8_t> file = {plain[0], plain[1]};
        for (const auto& segment : c.segments) {
            for (const std::uint8_t b : segment) file.push_back(b);
        }
        for (std::size_t i = 2; i < plain.size(); ++i) file.push_back(plain[i]);
        const Picture picture = decode_jpeg(file);
        EXPECT_EQ(picture.orientation(), c.expected) << c.name;
        // Exact equality holds despite lossy coding, since both files carry the same compressed
        // data; a decoder that applied the orientation would fail here.
        EXPECT_EQ(samples_of(picture), samples_of(decode_jpeg(plain))) << c.name;
        tolvane::testing::write_file(dir / "oriented.jpg", file);
        const auto rows = stream_jpeg(std::make_unique<FileChunks>((dir / "oriented.jpg").string(), DECODE_MEMORY_LIMIT));
        EXPECT_EQ(rows->orientation(), c.expected) << c.name;
    }
}

TEST(DecodeJpeg, Corpus) {
    // Guards against a missing or emptied manifest, with which the check below could pass without
    // decoding much.
    EXPECT_GT(testing::manifest_rows("jpeg").size(), 10u);
    testing::expect_corpus_outcomes("jpeg", [](FileBytes file) { return decode_jpeg(file); });
}

}  // namespace
}  // namespace quantara
