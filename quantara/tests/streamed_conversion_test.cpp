// Reading the input row by row gives the conversion of the whole decoded picture, byte for byte,
// and refuses exactly the files the whole decode refuses, with the same message.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert.hpp"
#include "failure.hpp"
#include "jpeg_fixture.hpp"
#include "load_picture.hpp"
#include "orientation_files.hpp"
#include "png_fixture.hpp"
#include "process_runner.hpp"
#include "tiff_fixture.hpp"

namespace quantara {
namespace {

using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// A picture with smooth gradients, sharp edges and some noise, so that every filter tap counts.
Bytes test_samples(std::uint32_t w, std::uint32_t h, int channels, std::uint32_t seed) {
    // Bytes lie row by row with the channels interleaved, w × h × channels in all. The same
    // arguments give the same bytes, so a failing case can be rebuilt from its size, channel count
    // and seed.
    Bytes samples;
    samples.reserve(std::size_t{w} * h * static_cast<std::size_t>(channels));
    // Unsigned arithmetic wraps modulo 2^32 here and in the loop, which is well defined. The + 1
    // keeps seed 0 from starting at state 0.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                state = state * 1103515245u + 12345u;
                // Takes bits 16 to 20 of the state, a value from 0 to 31. The lowest bits of a
                // generator that wraps at a power of two repeat after very few steps and would
                // make a regular pattern.
                const std::uint32_t noise = (state >> 16) & 31;
                // A checkerboard of cells 7 wide and 5 high, which do not line up with the 8 × 8
                // blocks of JPEG. Pixel (7, 0) gives (1 + 0) % 2 = 1 and adds 60; pixel (7, 5)
                // gives 2 % 2 = 0 and adds nothing.
                const std::uint32_t edge = ((x / 7 + y / 5) % 2) * 60;
                // Dividing by w + 1 and h + 1 keeps each ramp below 255, and the factor c + 1
                // makes the channels differ, so that swapped channels show up in the comparison.
                const std::uint32_t base = (x * 255 / (w + 1) * static_cast<std::uint32_t>(c + 1) + y * 255 / (h + 1)) / 2;
                // The sum can pass 255 and wraps on purpose of the % 256, giving steep jumps. In a
                // 300 × 100 picture, x = 299, y = 99, c = 2 has base (253 × 3 + 249) / 2 = 504;
                // with edge 60 that is 564, stored as 52 plus the noise.
                samples.push_back(static_cast<std::uint8_t>((base + edge + noise) % 256));
            }
        }
    }
    return samples;
}

// What a conversion produced: the final picture, its mask and indices, or the failure.
struct Outcome {
    // A success keeps the defaults: false, an empty message and status 0. That lets two outcomes
    // be compared field by field without asking first whether they failed.
    bool failed = false;
    std::string message;
    int status = 0;
    // Filled in the order of the conversion's steps. A failure while preparing leaves the three
    // results at their defaults, while a failure in the quantizing step leaves the picture and
    // mask already set, so they are compared too.
    RgbaPicture picture;
    KeyMask mask;
    IndexBuffer indices;
};

// Runs one conversion and turns a tolvane::Failure into data that can be compared. Another type of
// exception is not caught here and fails the test that called it.
Outcome convert(const ConvertOptions& options, ReadMode mode) {
    Outcome outcome;
    try {
        // The mode is passed to this step alone; the quantizing below gets the same options
        // whichever way the file was read. A difference in the indices with equal pictures and
        // masks therefore points past the reading.
        const FinalPicture final_picture = prepare_final_picture(options, mode);
        outcome.picture = final_picture.picture;
        outcome.mask = final_picture.mask;
        outcome.indices = quantize_final_picture(final_picture, options);
    } catch (const tolvane::Failure& failure) {
        outcome.failed = true;
        outcome.message = failure.what();
        outcome.status = failure.status();
    }
    return outcome;
}

// Converts both ways (whole, row by row) and expects the same outcome; returns the row-by-row one.
Outcome expect_same_both_ways(const ConvertOptions& options, const std::string& label) {
    // The whole decode is the reference. The checks are EXPECT and not ASSERT, so one run reports
    // each field that differs, and the outcome is returned even after a mismatch.
    const Outcome whole = convert(options, ReadMode::Whole);
    const Outcome rows = convert(options, ReadMode::Rows);
    EXPECT_EQ(rows.failed, whole.failed) << label << ": " << rows.message << " / " << whole.message;
    // Compared without a condition: when both conversions succeed, both messages are empty and
    // both statuses are 0.
    EXPECT_EQ(rows.message, whole.message) << label;
    EXPECT_EQ(rows.status, whole.status) << label;
    EXPECT_EQ(rows.picture.width, whole.picture.width) << label;
    EXPECT_EQ(rows.picture.height, whole.picture.height) << label;
    // EXPECT_TRUE on the comparison reports just the label on a mismatch; EXPECT_EQ would try to
    // print the contents of both buffers.
    EXPECT_TRUE(rows.picture.pixels == whole.picture.pixels) << label;
    EXPECT_TRUE(rows.mask == whole.mask) << label;
    EXPECT_TRUE(rows.indices == whole.indices) << label;
    return rows;
}

// One generated JPEG. The width also serves as the seed or, in the narrow window test, the height
// does, so the samples differ between sizes.
struct JpegCase {
    std::uint32_t width;
    std::uint32_t height;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive;
};

// Sizes that are not multiples of 8 or 16, such as 7 × 5, 333 × 150 and 641 × 203, leave partly
// filled blocks at the right and bottom edges. 320 × 144 and 333 × 150 are also targets, so those
// files meet a target of exactly their own size.
constexpr JpegCase JPEG_CASES[] = {
    {1, 1, 3, false},     {7, 5, 3, false},     {64, 48, 1, false},  {300, 100, 3, false},
    {100, 300, 3, true},  {333, 150, 3, false}, {320, 144, 3, false}, {97, 211, 1, true},
    {160, 90, 4, false},  {641, 203, 3, false},
};

// The output size asked of a conversion, in pixels.
struct Target {
    std::uint32_t width;
    std::uint32_t height;
};

// Covers wide, square and tall shapes, so that one input is enlarged for some and reduced for
// others: a 64 × 48 file grows to 320 × 144 and shrinks to 16 × 16. The 1 × 7 target squeezes the
// width down to a single column.
constexpr Target TARGETS[] = {{320, 144}, {16, 16}, {40, 90}, {333, 150}, {1, 7}};

// Tries every combination of 10 files, 5 targets, 3 key modes and 2 filters, 300 comparisons in
// all. Each comparison converts the file twice.
TEST(StreamedConversion, JpegEqualsTheWholePictureConversion) {
    const ScratchDir dir;
    for (const JpegCase& c : JPEG_CASES) {
        const std::string path = (dir / ("in-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg")).string();
        // The two-dimensional sizes in the table are all different, so each case gets a file of
        // its own in the scratch directory.
        write_file(path, testing::encode_jpeg(c.width, c.height, c.components,
                                              test_samples(c.width, c.height, c.components, c.width), 90, c.progressive));
        // The row-by-row path is taken for this file.
        ASSERT_NE(open_picture_rows(path), nullptr);
        for (const Target& t : TARGETS) {
            for (const KeyMode key : {KeyMode::None, KeyMode::Alpha, KeyMode::Black}) {
                for (const bool nearest : {false, true}) {
                    ConvertOptions options;
                    options.input_path = path;
                    options.target_w = t.width;
                    options.target_h = t.height;
                    options.key_mode = key;
                    options.nearest = nearest;
                    options.dither = true;
                    options.dither_mode = DitherMode::Classic;
                    const std::string label = path + " -> " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                                              " key " + std::string(key_mode_name(key)) + (nearest ? " nearest" : "");
                    const Outcome rows = expect_same_both_ways(options, label);
                    // Two conversions that fail alike count as the same outcome, so success has to
                    // be demanded separately; without this the test could pass on files that
                    // nothing can read.
                    EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
                }
            }
        }
    }
}

// A narrow window of a wide picture: only its columns (and a margin) are decoded, and they are
// the whole decode's, wherever the window stands and whatever the file's kind; attention, which
// measures the rows in the same reading, places it where it does on the whole picture.
TEST(StreamedConversion, JpegColumnsOfANarrowWindowEqualTheWholeDecode) {
    const ScratchDir dir;
    struct Placed {
        Gravity gravity;
        // Given for Gravity::Focus alone; the other placements leave it at its default. The two
        // values used lie left and right of the middle, 0.31 and 0.77 of the width.
        FocusPoint focus;
    };
    const Placed placements[] = {{Gravity::West, {}},   {Gravity::East, {}},          {Gravity::Centre, {}},
                                 {Gravity::Focus, {0.31, 0.5}}, {Gravity::Focus, {0.77, 0.5}},
                                 {Gravity::Attention, {}}};
    // Widths 1000 and 997 or 1001 differ in whether they are a multiple of 8, so the last column
    // of blocks is full in some files and partly filled in others. Progressive, CMYK and grey
    // files are included because they decode along different paths in libjpeg.
    for (const JpegCase& c : {JpegCase{1000, 120, 3, false}, JpegCase{997, 131, 3, true}, JpegCase{1000, 120, 4, false},
                              JpegCase{1001, 64, 1, false}}) {
        // Two of the files have 3 components; the added "p" keeps the progressive one from
        // overwriting the other.
        const std::string path = (dir / ("wide-" + std::to_string(c.components) + (c.progressive ? "p" : "") + ".jpg")).string();
        write_file(path, testing::encode_jpeg(c.width, c.height, c.components,
                                              test_samples(c.width, c.height, c.components, c.height), 85, c.progressive));
        for (const Placed& placed : placements) {
            // As it is, within an explicit crop, and sampled by the nearest filter (which reads
            // only some rows: attention reads the others for its grid all the same).
            for (const int variant : {0, 1, 2}) {
                ConvertOptions options;
                options.input_path = path;
                // The target is half as wide as it is high. A window of that shape over all 120
                // rows of the 1000-column file is 60 columns wide, so most columns are not needed
                // for the result.
                options.target_w = 30;
                options.target_h = 60;
                options.gravity = placed.gravity;
                options.focus = placed.focus;
                // Starting at column 3, which is not a multiple of 8, shifts the window against
                // the blocks of the file. An error in turning window columns into block columns
                // would then show as moved pixels.
                if (variant == 1) options.crop = Window{3, 0, c.width - 5, c.height};
                options.nearest = variant == 2;
                const std::string label = path + " gravity " + std::to_string(static_cast<int>(placed.gravity)) + " focus " +
                                          std::to_string(placed.focus.x) + " variant " + std::to_string(variant);
                const Outcome rows = expect_same_both_ways(options, label);
                EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
            }
        }
    }
}

// Every prefix length of a small file, and a few of a larger one: libjpeg makes up the missing
// end of a scan, and a file cut inside its header is refused; both ways agree on which.
TEST(StreamedConversion, TruncatedJpegGivesTheSamePictureOrTheSameRefusal) {
    const ScratchDir dir;
    for (const bool progressive : {false, true}) {
        // The small file is cut at each of its lengths, and every cut is converted six times, so
        // it is kept to 24 × 16 pixels.
        const Bytes small = testing::encode_jpeg(24, 16, 3, test_samples(24, 16, 3, 3), 90, progressive);
        const Bytes large = testing::encode_jpeg(400, 300, 3, test_samples(400, 300, 3, 4), 90, progressive);
        std::vector<Bytes> cuts;
        // Starts with the empty file at n = 0 and stops one byte short of the complete file.
        for (std::size_t n = 0; n < small.size(); ++n) cuts.emplace_back(small.begin(), small.begin() + static_cast<long>(n));
        // Cutting 2 bytes removes just the end marker, so the picture data is complete; the other
        // two cuts fall inside the file at a third and a half of its length.
        for (const std::size_t n : {large.size() / 3, large.size() / 2, large.size() - 2}) {
            cuts.emplace_back(large.begin(), large.begin() + static_cast<long>(n));
        }
        // Counts the refusals of the first conversion of each cut. The trimmed and attention
        // conversions are checked for agreement but not counted.
        int refused = 0;
        for (const Bytes& cut : cuts) {
            const std::string path = (dir / "cut.jpg").string();
            write_file(path, cut);
            ConvertOptions options;
            options.input_path = path;
            options.key_mode = KeyMode::None;
            const Outcome rows = expect_same_both_ways(options, "first " + std::to_string(cut.size()) + " bytes");
            refused += rows.failed ? 1 : 0;
            // The passes that measure the trim and attention read the damaged part first.
            options.key_mode = KeyMode::Black;
            expect_same_both_ways(options, "trimmed, first " + std::to_string(cut.size()) + " bytes");
            // The key goes back to None so that attention is the one option that differs from the
            // first conversion of this cut.
            options.key_mode = KeyMode::None;
            options.gravity = Gravity::Attention;
            expect_same_both_ways(options, "attention, first " + std::to_string(cut.size()) + " bytes");
        }
        // Both kinds of cut are in the table.
        EXPECT_GT(refused, 0);
        EXPECT_LT(refused, static_cast<int>(cuts.size()));
    }
}

// A marker after the picture's data that libjpeg refuses (a second frame header) is read after the
// last row the crop needs: both ways refuse the file, for every crop and filter.
TEST(StreamedConversion, JpegRefusedAfterTheLastRowNeededIsRefusedTheSameWay) {
    const ScratchDir dir;
    for (const bool progressive : {false, true}) {
        Bytes jpeg = testing::encode_jpeg(100, 300, 3, test_samples(100, 300, 3, 6), 90, progressive);
        // The insertion below counts back 2 bytes from the end, which is right only if the file
        // ends with the end marker FF D9. The ASSERT stops the test before a misplaced insertion
        // could make it refuse for another reason.
        ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
        ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
        const Bytes second_frame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00};
        // Goes between the picture's data and the end marker, so all the rows can be decoded
        // before the marker that causes the refusal is met.
        jpeg.insert(jpeg.end() - 2, second_frame.begin(), second_frame.end());
        write_file(dir / "tail.jpg", jpeg);
        for (const Target& t : TARGETS) {
            for (const bool nearest : {false, true}) {
                ConvertOptions options;
                options.input_path = (dir / "tail.jpg").string();
                options.target_w = t.width;
                options.target_h = t.height;
                options.nearest = nearest;
                const Outcome rows = expect_same_both_ways(options, "tail marker -> " + std::to_string(t.width) + "x" + std::to_string(t.height));
                // Agreement alone would also hold if both ways accepted the file. The refusal is
                // demanded for each target and filter, so a row reader that stops after its last
                // needed row without reading the end of the file fails here.
                EXPECT_TRUE(rows.failed);
            }
        }
    }
}

// Covers inputs that give no picture at all: wrong contents, impossible sizes in the header, and
// paths that are not a readable file. Both ways must fail with the same message and status.
TEST(StreamedConversion, FilesThatCannotBeReadAreRefusedTheSameWay) {
    const ScratchDir dir;
    // One sound file from which both size cases are made; only the size in the header is changed,
    // so the rest of the data stays as encoded.
    const Bytes jpeg = testing::encode_jpeg(32, 32, 3, test_samples(32, 32, 3, 5));
    Bytes damaged = jpeg;
    // A frame header that claims a 0-row picture.
    testing::patch_jpeg_size(damaged, 32, 0);
    // The header claims 65535 × 65535 × 3 = 12,884,508,675 bytes of samples while the file stays
    // tiny, so the refusal has to come from the claimed size.
    Bytes huge = jpeg;
    // Past the decode limit: 65535 × 65535 RGB.
    testing::patch_jpeg_size(huge, 65535, 65535);
    // The third entry is a complete 2 × 2 RGBA picture, 2 × 2 × 4 = 16 bytes of samples, under a
    // JPEG name. It is expected to be refused like the other entries, not read as a PNG.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"empty.jpg", {}},
        {"text.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}},
        {"png-inside.jpeg", testing::encode_rgba8_png(2, 2, Bytes(16, 200))},
        {"no-rows.jpg", damaged},
        {"huge.jpg", huge},
    };
    for (const auto& [name, bytes] : files) {
        write_file(dir / name, bytes);
        ConvertOptions options;
        options.input_path = (dir / name).string();
        const Outcome rows = expect_same_both_ways(options, name);
        EXPECT_TRUE(rows.failed) << name;
        // Pins the value as well: two equal statuses would satisfy the comparison even if both
        // were wrong.
        EXPECT_EQ(rows.status, tolvane::FATAL_STATUS) << name;
    }
    // A directory whose name looks like a picture's. The other name in the loop below is not
    // created, so one path exists but is no file and the other does not exist.
    std::filesystem::create_directory(dir / "folder.jpg");
    for (const std::string name : {"missing.jpg", "folder.jpg"}) {
        ConvertOptions options;
        options.input_path = (dir / name).string();
        const Outcome rows = expect_same_both_ways(options, name);
        // The status is not pinned to a value for these two paths; the two ways have to agree on
        // it.
        EXPECT_TRUE(rows.failed) << name;
    }
}

// One generated PNG. The fields select both the layout of the samples and the chunks that test_png
// adds.
struct PngCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t color_type;
    // Must be 8 or 16, because test_png sizes its samples in whole bytes.
    std::uint8_t bit_depth;
    bool with_trns;  // a tRNS chunk: a colour key, or alpha for palette entries
    bool interlaced;
};

// Covers the five colour types, with 16-bit samples, a tRNS chunk and interlacing on some of them.
// The last entry, 1 × 1, is the smallest picture possible.
constexpr PngCase PNG_CASES[] = {
    {300, 100, SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false},
    {100, 300, SPNG_COLOR_TYPE_TRUECOLOR, 16, false, false},
    {57, 41, SPNG_COLOR_TYPE_GRAYSCALE, 8, false, false},
    {41, 57, SPNG_COLOR_TYPE_GRAYSCALE, 16, false, false},
    {64, 30, SPNG_COLOR_TYPE_GRAYSCALE, 8, true, false},
    {90, 40, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, false, false},
    {33, 70, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, false, false},
    {70, 33, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, false, false},
    {48, 48, SPNG_COLOR_TYPE_INDEXED, 8, false, false},
    {48, 20, SPNG_COLOR_TYPE_INDEXED, 8, true, false},
    {120, 77, SPNG_COLOR_TYPE_TRUECOLOR, 8, false, true},
    {1, 1, SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false},
};

// Builds the picture from the generated samples and adds a palette and a tRNS chunk where the case
// asks for them, then encodes it. Nothing is random, so the same case gives the same samples.
Bytes test_png(const PngCase& c) {
    testing::PngImage image;
    image.width = c.width;
    image.height = c.height;
    image.color_type = c.color_type;
    image.bit_depth = c.bit_depth;
    image.interlaced = c.interlaced;
    // Greyscale and indexed pictures have one sample per pixel and stay at this value through the
    // default branch.
    int channels = 1;
    switch (c.color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: channels = 3; break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: channels = 4; break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: channels = 2; break;
        default: break;
    }
    const int bytes_per_sample = c.bit_depth / 8;
    // Widening the row makes room for the deeper samples: a 100 × 300 RGB picture of 16 bits asks
    // for 200 × 300 × 3 = 180,000 bytes. Both bytes of a sample vary, so dropping or swapping one
    // of them changes the picture.
    image.rows = test_samples(c.width * static_cast<std::uint32_t>(bytes_per_sample), c.height, channels, c.width);
    if (c.color_type == SPNG_COLOR_TYPE_INDEXED) {
        // All 256 entries are filled because the samples, used here as indices, can take any byte
        // value. Red equals the index, so no two entries are alike and a wrong index gives a wrong
        // colour.
        for (std::uint32_t i = 0; i < 256; ++i) {
            image.palette.push_back(spng_plte_entry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                                    static_cast<std::uint8_t>(i * 7), 0});
        }
    }
    if (c.with_trns) {
        spng_trns trns{};
        if (c.color_type == SPNG_COLOR_TYPE_INDEXED) {
            trns.n_type3_entries = 256;
            // Every third entry, from 0 to 255, is fully transparent, which makes 86 transparent
            // and 170 opaque entries.
            for (std::uint32_t i = 0; i < 256; ++i) trns.type3_alpha[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 255);
        } else {
            // The key is the value of the first sample, so at least the first pixel matches it and
            // becomes transparent. Just the grey field is set, which suits the 8-bit greyscale
            // case that reaches this branch.
            trns.gray = image.rows[0];
        }
        image.trns = trns;
    }
    return testing::encode_png(image);
}

// Runs the PNG files through all targets, with and without the alpha key and with and without
// dithering. The interlaced file is kept in the table so that the fallback to the whole decode is
// compared too.
TEST(StreamedConversion, PngEqualsTheWholePictureConversion) {
    const ScratchDir dir;
    for (const PngCase& c : PNG_CASES) {
        const std::string path = (dir / ("in-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-" +
                                         std::to_string(c.color_type) + "-" + std::to_string(c.bit_depth) + ".png"))
                                     .string();
        write_file(path, test_png(c));
        // Interlaced pictures are always decoded whole.
        EXPECT_EQ(open_picture_rows(path) == nullptr, c.interlaced) << path;
        for (const Target& t : TARGETS) {
            for (const KeyMode key : {KeyMode::None, KeyMode::Alpha}) {
                for (const DitherMode dither : {DitherMode::None, DitherMode::Classic}) {
                    ConvertOptions options;
                    options.input_path = path;
                    options.target_w = t.width;
                    options.target_h = t.height;
                    options.key_mode = key;
                    // The switch and the mode are set together, so dithering is either off in both
                    // or on in both.
                    options.dither = dither == DitherMode::Classic;
                    options.dither_mode = dither;
                    const std::string label = path + " -> " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                                              " key " + std::string(key_mode_name(key));
                    const Outcome rows = expect_same_both_ways(options, label);
                    EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
                }
            }
        }
    }
}

// Every prefix of a small file, a few of a larger one, and damaged checksums: both ways give the
// same refusal or the same picture. A file cut before its end chunk (the last 12 bytes; libspng
// lets a missing end chunk pass), or with a
// bad checksum anywhere, image data and the chunks after it included, is refused.
TEST(StreamedConversion, TruncatedOrDamagedPngIsRefusedTheSameWay) {
    const ScratchDir dir;
    const Bytes small = test_png({20, 9, SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false});
    const Bytes large = test_png({300, 200, SPNG_COLOR_TYPE_TRUECOLOR, 16, false, false});
    // A PNG end chunk has no data: 4 bytes of length, 4 of type and 4 of checksum.
    constexpr std::size_t END_CHUNK = 12;
    struct File {
        Bytes bytes;
        // True demands a refusal. False demands nothing beyond the same outcome both ways.
        bool refused;
    };
    std::vector<File> files;
    for (std::size_t n = 0; n < small.size(); ++n) {
        // For a file of 1000 bytes, the cuts at 0 to 987 must be refused, while those at 988 to
        // 999 have lost nothing but part or all of the end chunk and may pass.
        files.push_back({Bytes(small.begin(), small.begin() + static_cast<long>(n)), n < small.size() - END_CHUNK});
    }
    // The last length leaves out the end chunk and one byte more, so the chunk before it loses the
    // final byte of its checksum.
    for (const std::size_t n : {large.size() / 3, large.size() / 2, large.size() - END_CHUNK - 1}) {
        files.push_back({Bytes(large.begin(), large.begin() + static_cast<long>(n)), true});
    }
    // Byte 40 is the last letter of the type of the chunk after the header: 8 bytes of signature
    // and 25 of header chunk end at 33, and 4 bytes of length come before the type. The last
    // position falls in the 4 checksum bytes just before the end chunk.
    for (const std::size_t at : {std::size_t{40}, large.size() / 2, large.size() - END_CHUNK - 2}) {
        Bytes damaged = large;
        // An exclusive or with a non-zero value changes the byte whatever it held, so the damage
        // is real in each case.
        damaged[at] ^= 0x10;
        files.push_back({damaged, true});
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = (dir / "cut.png").string();
        write_file(path, files[i].bytes);
        ConvertOptions options;
        options.input_path = path;
        const Outcome rows = expect_same_both_ways(options, "case " + std::to_string(i));
        if (files[i].refused) {
            EXPECT_TRUE(rows.failed) << "case " << i;
        }
    }
}

// One TIFF layout with the way it is expected to be read. The name is also the key by which
// tiff_cases and the truncation test pick out a case.
struct TiffCase {
    const char* name;
    testing::TiffShape shape;
    bool streamed;  // read row by row (else decoded whole)
};

testing::TiffShape tiff_shape(std::uint32_t width, std::uint32_t height, std::uint16_t samples, std::uint16_t bits,
                              std::uint16_t photometric) {
    testing::TiffShape shape;
    shape.width = width;
    shape.height = height;
    shape.samples = samples;
    shape.bits = bits;
    shape.photometric = photometric;
    // Seven rows do not divide most of the heights used: 100 rows make 14 full strips and a last
    // one of 2 rows. Reading across strip borders and a short final strip are thus both covered.
    shape.rows_per_strip = 7;
    return shape;
}

std::vector<TiffCase> tiff_cases() {
    // The table holds what tiff_shape can express; the loop after it adds the remaining settings
    // by name. Renaming an entry here without changing the loop silently turns it into a plain
    // picture.
    std::vector<TiffCase> cases = {
        {"rgb8", tiff_shape(300, 100, 3, 8, PHOTOMETRIC_RGB), true},
        {"rgb16", tiff_shape(100, 300, 3, 16, PHOTOMETRIC_RGB), true},
        {"grey8", tiff_shape(57, 41, 1, 8, PHOTOMETRIC_MINISBLACK), true},
        {"white-is-zero16", tiff_shape(41, 57, 1, 16, PHOTOMETRIC_MINISWHITE), true},
        {"float-grey", tiff_shape(64, 30, 1, 32, PHOTOMETRIC_MINISBLACK), true},
        {"rgb-double", tiff_shape(30, 64, 3, 64, PHOTOMETRIC_RGB), true},
        {"tiled", tiff_shape(90, 40, 3, 8, PHOTOMETRIC_RGB), false},
        {"planes", tiff_shape(40, 90, 3, 8, PHOTOMETRIC_RGB), false},
        {"palette", tiff_shape(50, 50, 1, 8, PHOTOMETRIC_PALETTE), false},
        {"flipped-columns", tiff_shape(80, 45, 3, 8, PHOTOMETRIC_RGB), true},
        // Its rows come as stored; the conversion decodes it whole to turn it.
        {"upside-down", tiff_shape(45, 80, 3, 8, PHOTOMETRIC_RGB), true},
        {"premultiplied", tiff_shape(70, 33, 4, 8, PHOTOMETRIC_RGB), true},
        {"straight-alpha16", tiff_shape(33, 70, 4, 16, PHOTOMETRIC_RGB), true},
        {"deflate-one-strip", tiff_shape(120, 77, 3, 8, PHOTOMETRIC_RGB), true},
        {"lzw-predictor", tiff_shape(77, 120, 1, 8, PHOTOMETRIC_MINISBLACK), true},
    };
    for (TiffCase& c : cases) {
        const std::string name = c.name;
        // 32 and 64 bits stand for float and double in this table, and tiff_samples decides by
        // this field which kind of values to write.
        if (c.shape.bits >= 32) c.shape.sample_format = SAMPLEFORMAT_IEEEFP;
        // With tiles of 16, neither 90 nor 40 divides evenly, so the tiles at the right and bottom
        // edges reach past the picture.
        if (name == "tiled") c.shape.tile = 16;
        if (name == "planes") c.shape.planar = PLANARCONFIG_SEPARATE;
        if (name == "palette") {
            // A TIFF colour map holds all reds, then all greens, then all blues, 256 of each. The
            // largest value is 767 × 85 = 65,195, which still fits in 16 bits.
            for (int i = 0; i < 3 * 256; ++i) c.shape.colour_map.push_back(static_cast<std::uint16_t>(i * 85));
        }
        if (name == "flipped-columns") c.shape.orientation = ORIENTATION_TOPRIGHT;
        if (name == "upside-down") c.shape.orientation = ORIENTATION_BOTLEFT;
        // Declares the fourth sample as alpha that the colours are already multiplied by. The
        // generated samples do nothing to keep the colours at or below that alpha.
        if (name == "premultiplied") c.shape.extra = {EXTRASAMPLE_ASSOCALPHA};
        if (name == "straight-alpha16") c.shape.extra = {EXTRASAMPLE_UNASSALPHA};
        if (name == "deflate-one-strip") {
            c.shape.compression = COMPRESSION_ADOBE_DEFLATE;
            // Puts all the rows into one compressed strip, so a row in the middle can be reached
            // only by decompressing those before it.
            c.shape.rows_per_strip = c.shape.height;
        }
        if (name == "lzw-predictor") c.shape.compression = COMPRESSION_LZW;
    }
    return cases;
}

// Returns the samples in the layout the shape describes, width × height × samples × bits / 8
// bytes. Floating-point shapes need values of a sensible range, because random bytes read as
// floats would include NaN and huge numbers.
Bytes tiff_samples(const testing::TiffShape& shape) {
    const std::size_t count = std::size_t{shape.width} * shape.height * shape.samples;
    if (shape.sample_format == SAMPLEFORMAT_IEEEFP) {
        const Bytes noise = test_samples(shape.width, shape.height, shape.samples, 9);
        Bytes out(count * shape.bits / 8);
        for (std::size_t i = 0; i < count; ++i) {
            // Maps 0 to 255 onto -0.1 to 1.175, so the values go past both ends of the 0 to 1
            // range: 20 gives 0 and 220 gives 1.
            const double v = noise[i] / 200.0 - 0.1;
            if (shape.bits == 32) {
                const auto f = static_cast<float>(v);
                // Copies the bytes in the machine's own order; memcpy avoids writing a float
                // through a pointer to bytes.
                std::memcpy(&out[i * 4], &f, 4);
            } else {
                std::memcpy(&out[i * 8], &v, 8);
            }
        }
        return out;
    }
    // Integer samples are plain bytes, so deeper ones are had by widening the row: 41 × 57 at 16
    // bits asks for 82 × 57 = 4674 bytes.
    return test_samples(shape.width * shape.bits / 8, shape.height, shape.samples, shape.width);
}

// Runs each TIFF layout through all targets, with and without the alpha key and with both filters,
// and first checks that the layout is read the way its table entry says.
TEST(StreamedConversion, TiffEqualsTheWholePictureConversion) {
    const ScratchDir dir;
    for (const TiffCase& c : tiff_cases()) {
        const std::string path = (dir / (std::string(c.name) + ".tif")).string();
        write_file(path, testing::write_tiff(c.shape, tiff_samples(c.shape)));
        EXPECT_EQ(open_picture_rows(path) != nullptr, c.streamed) << c.name;
        for (const Target& t : TARGETS) {
            for (const KeyMode key : {KeyMode::None, KeyMode::Alpha}) {
                for (const bool nearest : {false, true}) {
                    ConvertOptions options;
                    options.input_path = path;
                    options.target_w = t.width;
                    options.target_h = t.height;
                    options.key_mode = key;
                    options.nearest = nearest;
                    const std::string label = std::string(c.name) + " -> " + std::to_string(t.width) + "x" +
                                              std::to_string(t.height) + " key " + std::string(key_mode_name(key));
                    const Outcome rows = expect_same_both_ways(options, label);
                    EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
                }
            }
        }
    }
}

// Cut files, and files with damaged strips: the same refusal both ways.
TEST(StreamedConversion, TruncatedTiffGivesTheSameRefusal) {
    const ScratchDir dir;
    for (const TiffCase& c : tiff_cases()) {
        const std::string name = c.name;
        // One uncompressed layout and two compressed ones are enough here, because each goes
        // through about a hundred cuts.
        if (name != "rgb8" && name != "deflate-one-strip" && name != "lzw-predictor") continue;
        const Bytes whole = testing::write_tiff(c.shape, tiff_samples(c.shape));
        int refused = 0;
        int cuts = 0;
        // Steps by a 97th of the file, starting with the empty file and always ending short of the
        // complete one. The minimum of 1 keeps the loop moving if a file has fewer than 97 bytes.
        for (std::size_t n = 0; n < whole.size(); n += std::max<std::size_t>(whole.size() / 97, 1)) {
            write_file(dir / "cut.tif", Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
            ConvertOptions options;
            options.input_path = (dir / "cut.tif").string();
            options.key_mode = KeyMode::None;
            const Outcome rows = expect_same_both_ways(options, name + " first " + std::to_string(n) + " bytes");
            refused += rows.failed ? 1 : 0;
            ++cuts;
        }
        // libtiff writes the directory last: every cut loses it.
        EXPECT_EQ(refused, cuts) << name;

        // Damaged strip data with the directory intact: a compressed strip that no longer
        // decodes is refused at that strip.
        int damaged_refused = 0;
        // Starts past the 8-byte TIFF header and stays in the first four fifths of the file, which
        // leaves the directory at the end untouched. The step of an 11th spreads the damage over
        // the strips.
        for (std::size_t at = 16; at + 16 < whole.size() * 4 / 5; at += whole.size() / 11) {
            Bytes damaged = whole;
            for (std::size_t k = 0; k < 16; ++k) damaged[at + k] ^= 0xA5;
            write_file(dir / "damaged.tif", damaged);
            ConvertOptions options;
            options.input_path = (dir / "damaged.tif").string();
            options.key_mode = KeyMode::None;
            const Outcome rows = expect_same_both_ways(options, name + " damaged at " + std::to_string(at));
            damaged_refused += rows.failed ? 1 : 0;
        }
        // Uncompressed samples have no wrong form: damaged bytes are simply other pixels, so no
        // refusal can be demanded there. The comparison above still requires the same pixels both
        // ways.
        if (c.shape.compression != COMPRESSION_NONE) {
            EXPECT_GT(damaged_refused, 0) << name;
        }
    }
}

// The kinds the WebP tests tell apart. The numeric value also goes into the file name, so
// reordering the kinds changes just the names.
enum class WebpKind { Lossy, LossyWithAlpha, Lossless };

// Encodes generated samples through libwebp's simple interface. The samples are RGBA for the alpha
// kind and RGB for the other two, and the stride passed to the encoder has to match: w × 4 or w ×
// 3 bytes.
Bytes encode_webp(std::uint32_t width, std::uint32_t height, WebpKind kind) {
    const int channels = kind == WebpKind::LossyWithAlpha ? 4 : 3;
    const Bytes samples = test_samples(width, height, channels, width + height);
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    std::uint8_t* output = nullptr;
    std::size_t size = 0;
    switch (kind) {
        case WebpKind::Lossy: size = WebPEncodeRGB(samples.data(), w, h, w * 3, 80.0f, &output); break;
        case WebpKind::LossyWithAlpha: size = WebPEncodeRGBA(samples.data(), w, h, w * 4, 80.0f, &output); break;
        case WebpKind::Lossless: size = WebPEncodeLosslessRGB(samples.data(), w, h, w * 3, &output); break;
    }
    Bytes bytes(output, output + size);
    // The encoder allocates the output itself, so it is copied into the vector first and then
    // released with libwebp's own function.
    WebPFree(output);
    return bytes;
}

// Compares the three kinds over all targets, with and without the alpha key. The kinds that are
// not read row by row stay in the table so that their fallback gives the same result as well.
TEST(StreamedConversion, WebpEqualsTheWholePictureConversion) {
    const ScratchDir dir;
    struct WebpCase {
        std::uint32_t width;
        std::uint32_t height;
        WebpKind kind;
    };
    for (const WebpCase& c : {WebpCase{300, 100, WebpKind::Lossy}, WebpCase{100, 300, WebpKind::Lossy},
                              WebpCase{1, 1, WebpKind::Lossy}, WebpCase{333, 150, WebpKind::Lossy},
                              WebpCase{90, 40, WebpKind::LossyWithAlpha}, WebpCase{40, 90, WebpKind::Lossless}}) {
        const std::string path = (dir / ("in-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-" +
                                         std::to_string(static_cast<int>(c.kind)) + ".webp"))
                                     .string();
        write_file(path, encode_webp(c.width, c.height, c.kind));
        // Only lossy pictures without alpha are read row by row.
        EXPECT_EQ(open_picture_rows(path) != nullptr, c.kind == WebpKind::Lossy) << path;
        for (const Target& t : TARGETS) {
            for (const KeyMode key : {KeyMode::None, KeyMode::Alpha}) {
                ConvertOptions options;
                options.input_path = path;
                options.target_w = t.width;
                options.target_h = t.height;
                options.key_mode = key;
                const std::string label = path + " -> " + std::to_string(t.width) + "x" + std::to_string(t.height);
                const Outcome rows = expect_same_both_ways(options, label);
                EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
            }
        }
    }
}

// Every prefix of a small lossy file and of a larger one spread over several pieces of the file
// read, and damaged data: the same picture or the same refusal both ways.
TEST(StreamedConversion, TruncatedOrDamagedWebpGivesTheSameResult) {
    const ScratchDir dir;
    const Bytes small = encode_webp(40, 24, WebpKind::Lossy);
    const Bytes large = encode_webp(900, 700, WebpKind::Lossy);
    // The case is meant for a file larger than one piece of the reading. If a change to the
    // samples or the quality made it smaller, the test would lose its point without failing, so
    // the size is asserted.
    ASSERT_GT(large.size(), 65536u);
    std::vector<Bytes> files;
    // The upper bound is included, so the complete small file is among the cases as well as the
    // empty one.
    for (std::size_t n = 0; n <= small.size(); ++n) files.emplace_back(small.begin(), small.begin() + static_cast<long>(n));
    for (std::size_t n = 0; n <= large.size(); n += large.size() / 23) {
        files.emplace_back(large.begin(), large.begin() + static_cast<long>(n));
    }
    // The steps above can miss the cuts near the end; this one lacks a single byte.
    files.emplace_back(large.begin(), large.end() - 1);
    // Byte 30 is the first one after the headers: 12 bytes of RIFF header, 8 of chunk header and
    // the 10 bytes that open a lossy key frame. The picture's size stays intact, so the damage
    // falls on the compressed data.
    for (std::size_t at = 30; at + 8 < large.size(); at += large.size() / 13) {
        Bytes damaged = large;
        for (std::size_t k = 0; k < 8; ++k) damaged[at + k] ^= 0x5A;
        files.push_back(damaged);
    }
    Bytes longer = large;
    // Adds 100 bytes past the size the RIFF header states. Whether such a file is accepted is left
    // open; both ways must treat it alike.
    longer.insert(longer.end(), 100, 0x42);
    files.push_back(longer);
    int refused = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        write_file(dir / "cut.webp", files[i]);
        ConvertOptions options;
        options.input_path = (dir / "cut.webp").string();
        options.key_mode = KeyMode::None;
        const Outcome rows = expect_same_both_ways(options, "case " + std::to_string(i));
        refused += rows.failed ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
}

// Overwrites four bytes that must already exist, lowest byte first: 300 becomes 2C 01 00 00. Sizes
// are written as zeros first and filled in with this once the length is known.
void put_u32le(Bytes& bytes, std::size_t at, std::size_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
}

// An extended file (VP8X) holding a lossy picture whose VP8 chunk loses its last `cut` bytes,
// followed by an EXIF chunk.
Bytes extended_webp(const Bytes& simple, std::size_t cut, std::uint32_t width, std::uint32_t height) {
    // The simple file: "RIFF", size, "WEBP", "VP8 ", size, data.
    const Bytes data(simple.begin() + 20, simple.end() - static_cast<long>(cut));
    // The four zeros after "RIFF" hold the place of the file size, filled in last. The VP8X chunk
    // is 10 bytes long: the flag byte 0x08, which announces EXIF data, three zero bytes, and the
    // width and height that follow.
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x08, 0, 0, 0};
    // The format stores each dimension less one in 3 bytes, lowest first: a width of 300 is
    // written as 299, that is 2B 01 00.
    for (const std::uint32_t v : {width - 1, height - 1}) {
        for (int k = 0; k < 3; ++k) file.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    file.insert(file.end(), {'V', 'P', '8', ' ', 0, 0, 0, 0});
    // States the length after the cut, so the container itself is consistent and just the
    // picture's data inside it is too short.
    put_u32le(file, file.size() - 4, data.size());
    file.insert(file.end(), data.begin(), data.end());
    // RIFF chunks start at even offsets, so odd data gets one padding byte that its stated size
    // does not count. Without it the EXIF chunk would be looked for one byte too far on.
    if (data.size() % 2 != 0) file.push_back(0);
    file.insert(file.end(), {'E', 'X', 'I', 'F', 64, 0, 0, 0});
    for (int k = 0; k < 64; ++k) file.push_back(static_cast<std::uint8_t>(0x30 + k));
    // Has to come after all the appending, because the stated size covers everything but the first
    // 8 bytes.
    put_u32le(file, 4, file.size() - 8);
    return file;
}

// The whole decode lets the last partition of a lossy picture run on into the chunks after it: a
// picture cut short and followed by metadata gives the same picture, or the same refusal, both
// ways.
TEST(StreamedConversion, ExtendedWebpWithMetadataGivesTheSameResult) {
    const ScratchDir dir;
    const Bytes simple = encode_webp(300, 200, WebpKind::Lossy);
    int refused = 0;
    // One cut loses a third of the picture; the others, 0 to 80 bytes, lie on both sides of the 72
    // bytes that the EXIF chunk takes with its header.
    std::vector<std::size_t> cuts = {simple.size() / 3};
    for (std::size_t cut = 0; cut <= 80; ++cut) cuts.push_back(cut);
    for (const std::size_t cut : cuts) {
        write_file(dir / "extended.webp", extended_webp(simple, cut, 300, 200));
        ConvertOptions options;
        options.input_path = (dir / "extended.webp").string();
        // The uncut file must take the row-by-row path. For the shortened ones the choice of path
        // is left open, and the result alone is compared.
        if (cut == 0) {
            EXPECT_NE(open_picture_rows(options.input_path), nullptr);
        }
        const Outcome rows = expect_same_both_ways(options, "cut " + std::to_string(cut));
        if (cut == 0) {
            EXPECT_FALSE(rows.failed);
        }
        refused += rows.failed ? 1 : 0;
    }
    // Makes sure the refusal side was compared as well; the uncut file has already shown the
    // success side.
    EXPECT_GT(refused, 0);
}

// Every orientation of every format that carries one, turned or kept as stored: the conversion
// that reads rows (mirroring them for orientation 2, or falling back to the whole picture for the
// turns that need it) gives the whole picture's conversion.
TEST(StreamedConversion, OrientedPicturesGiveTheSameResultBothWays) {
    const ScratchDir dir;
    // Two different odd sides: a turn that swaps width and height, or a mirroring that is off by
    // one column, changes the result.
    const Picture stored = testing::oriented_test_picture(61, 37);
    for (const testing::OrientedKindInfo& k : testing::ORIENTED_KINDS) {
        // The values 1 to 8 are the ones Exif defines; 1 is the picture as stored and 5 to 8 swap
        // its width and height.
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            const std::string path = (dir / (std::string("oriented") + k.extension)).string();
            write_file(path, testing::oriented_file(k.kind, stored, orientation));
            for (const Target& t : {Target{320, 144}, Target{16, 16}, Target{40, 90}}) {
                // With false the orientation in the file is to be ignored, so a reader that
                // applied it in just one of the two ways would be caught here.
                for (const bool orient : {true, false}) {
                    for (const KeyMode key : {KeyMode::None, KeyMode::Alpha}) {
                        ConvertOptions options;
                        options.input_path = path;
                        options.target_w = t.width;
                        options.target_h = t.height;
                        options.key_mode = key;
                        options.orient = orient;
                        const std::string label = std::string(k.name) + " orientation " + std::to_string(orientation) +
                                                  (orient ? "" : " kept") + " -> " + std::to_string(t.width) + "x" +
                                                  std::to_string(t.height);
                        const Outcome rows = expect_same_both_ways(options, label);
                        EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
                    }
                }
            }
        }
    }
}

// A file that another program cuts while its rows are read: the reading stops with the read
// error that any unreadable file gives, not a fault, whichever decoder reads it.
TEST(StreamedConversion, FileCutWhileItsRowsAreReadIsAReadError) {
    const ScratchDir dir;
    constexpr std::uint32_t W = 640;
    // At 640 × 480 with 3 samples the uncompressed TIFF holds 921,600 bytes of samples, and the
    // JPEG below is written at quality 100 to keep it large too.
    constexpr std::uint32_t H = 480;
    testing::TiffShape tiff = tiff_shape(W, H, 3, 8, PHOTOMETRIC_RGB);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"cut.tif", testing::write_tiff(tiff, test_samples(W, H, 3, 7))},
        {"cut.png", testing::encode_png({W, H, SPNG_COLOR_TYPE_TRUECOLOR, 8, test_samples(W, H, 3, 7), {}, std::nullopt})},
        {"cut.jpg", testing::encode_jpeg(W, H, 3, test_samples(W, H, 3, 7), 100)},
        {"cut.webp", encode_webp(W, H, WebpKind::Lossy)},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        write_file(path, c.file);
        // Much more than the decoders read ahead before the first row.
        ASSERT_GT(c.file.size(), 131072u) << c.name;
        // Opened before the file is cut, so the header and size are read from the complete file
        // and the loss is met while rows are being read.
        const std::unique_ptr<RowSource> source = open_picture_rows(path);
        ASSERT_NE(source, nullptr) << c.name;
        // The first row must still succeed; an exception here is outside the try block below and
        // fails the test.
        as_load_failure([&] { return source->rows(0, 1); });
        std::error_code error;
        // Leaves the first 4096 bytes, about two rows of the uncompressed TIFF. The source stays
        // open on the same file, which is now shorter than when it was opened.
        std::filesystem::resize_file(path, 4096, error);
        ASSERT_FALSE(error) << error.message();
        try {
            as_load_failure([&] {
                // Reads the remaining rows in order, one at a time, and then finishes. The error
                // may come from a row or from the finish, depending on how far a decoder has read
                // ahead, so both calls are inside the try block.
                for (std::uint32_t y = 1; y < source->height(); ++y) source->rows(y, 1);
                source->finish();
            });
            ADD_FAILURE() << c.name << ": the cut was not noticed";
        } catch (const tolvane::Failure& failure) {
            // The exact text and status are pinned for all four formats, so a decoder's own
            // wording for missing data would fail here.
            EXPECT_STREQ(failure.what(), "Failed to open image: failed to fill whole buffer") << c.name;
            EXPECT_EQ(failure.status(), 101) << c.name;
        }
    }
}

}  // namespace
}  // namespace quantara
