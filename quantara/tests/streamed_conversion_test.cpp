// Reading the input row by row gives the conversion of the whole decoded picture, byte for byte,
// and refuses exactly the files the whole decode refuses, with the same message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert.hpp"
#include "failure.hpp"
#include "jpeg_fixture.hpp"
#include "load_picture.hpp"
#include "png_fixture.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// A picture with smooth gradients, sharp edges and some noise, so that every filter tap counts.
Bytes test_samples(std::uint32_t w, std::uint32_t h, int channels, std::uint32_t seed) {
    Bytes samples;
    samples.reserve(std::size_t{w} * h * static_cast<std::size_t>(channels));
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                state = state * 1103515245u + 12345u;
                const std::uint32_t noise = (state >> 16) & 31;
                const std::uint32_t edge = ((x / 7 + y / 5) % 2) * 60;
                const std::uint32_t base = (x * 255 / (w + 1) * static_cast<std::uint32_t>(c + 1) + y * 255 / (h + 1)) / 2;
                samples.push_back(static_cast<std::uint8_t>((base + edge + noise) % 256));
            }
        }
    }
    return samples;
}

// What a conversion produced: the final picture, its mask and indices, or the failure.
struct Outcome {
    bool failed = false;
    std::string message;
    int status = 0;
    RgbaPicture picture;
    KeyMask mask;
    IndexBuffer indices;
};

Outcome convert(const ConvertOptions& options, ReadMode mode) {
    Outcome outcome;
    try {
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

// Converts both ways and expects the same outcome; returns the row-by-row one.
Outcome expect_same_both_ways(const ConvertOptions& options, const std::string& label) {
    const Outcome whole = convert(options, ReadMode::Whole);
    const Outcome rows = convert(options, ReadMode::Rows);
    EXPECT_EQ(rows.failed, whole.failed) << label << ": " << rows.message << " / " << whole.message;
    EXPECT_EQ(rows.message, whole.message) << label;
    EXPECT_EQ(rows.status, whole.status) << label;
    EXPECT_EQ(rows.picture.width, whole.picture.width) << label;
    EXPECT_EQ(rows.picture.height, whole.picture.height) << label;
    EXPECT_TRUE(rows.picture.pixels == whole.picture.pixels) << label;
    EXPECT_TRUE(rows.mask == whole.mask) << label;
    EXPECT_TRUE(rows.indices == whole.indices) << label;
    return rows;
}

struct JpegCase {
    std::uint32_t width;
    std::uint32_t height;
    int components;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive;
};

constexpr JpegCase JPEG_CASES[] = {
    {1, 1, 3, false},     {7, 5, 3, false},     {64, 48, 1, false},  {300, 100, 3, false},
    {100, 300, 3, true},  {333, 150, 3, false}, {320, 144, 3, false}, {97, 211, 1, true},
    {160, 90, 4, false},  {641, 203, 3, false},
};

struct Target {
    std::uint32_t width;
    std::uint32_t height;
};

constexpr Target TARGETS[] = {{320, 144}, {16, 16}, {40, 90}, {333, 150}, {1, 7}};

TEST(StreamedConversion, JpegEqualsTheWholePictureConversion) {
    const ScratchDir dir;
    for (const JpegCase& c : JPEG_CASES) {
        const std::string path = (dir / ("in-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg")).string();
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
                    EXPECT_FALSE(rows.failed) << label << ": " << rows.message;
                }
            }
        }
    }
}

// Every prefix length of a small file, and a few of a larger one: libjpeg makes up the missing
// end of a scan, and a file cut inside its header is refused; both ways agree on which.
TEST(StreamedConversion, TruncatedJpegGivesTheSamePictureOrTheSameRefusal) {
    const ScratchDir dir;
    for (const bool progressive : {false, true}) {
        const Bytes small = testing::encode_jpeg(24, 16, 3, test_samples(24, 16, 3, 3), 90, progressive);
        const Bytes large = testing::encode_jpeg(400, 300, 3, test_samples(400, 300, 3, 4), 90, progressive);
        std::vector<Bytes> cuts;
        for (std::size_t n = 0; n < small.size(); ++n) cuts.emplace_back(small.begin(), small.begin() + static_cast<long>(n));
        for (const std::size_t n : {large.size() / 3, large.size() / 2, large.size() - 2}) {
            cuts.emplace_back(large.begin(), large.begin() + static_cast<long>(n));
        }
        int refused = 0;
        for (const Bytes& cut : cuts) {
            const std::string path = (dir / "cut.jpg").string();
            write_file(path, cut);
            ConvertOptions options;
            options.input_path = path;
            options.key_mode = KeyMode::None;
            const Outcome rows = expect_same_both_ways(options, "first " + std::to_string(cut.size()) + " bytes");
            refused += rows.failed ? 1 : 0;
        }
        // Both kinds of cut are in the table.
        EXPECT_GT(refused, 0);
        EXPECT_LT(refused, static_cast<int>(cuts.size()));
    }
}

TEST(StreamedConversion, FilesThatCannotBeReadAreRefusedTheSameWay) {
    const ScratchDir dir;
    const Bytes jpeg = testing::encode_jpeg(32, 32, 3, test_samples(32, 32, 3, 5));
    Bytes damaged = jpeg;
    // A frame header that claims a 0-row picture.
    testing::patch_jpeg_size(damaged, 32, 0);
    Bytes huge = jpeg;
    // Past the decode limit: 65535 × 65535 RGB.
    testing::patch_jpeg_size(huge, 65535, 65535);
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
        EXPECT_EQ(rows.status, tolvane::FATAL_STATUS) << name;
    }
    std::filesystem::create_directory(dir / "folder.jpg");
    for (const std::string name : {"missing.jpg", "folder.jpg"}) {
        ConvertOptions options;
        options.input_path = (dir / name).string();
        const Outcome rows = expect_same_both_ways(options, name);
        EXPECT_TRUE(rows.failed) << name;
    }
}

struct PngCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t color_type;
    std::uint8_t bit_depth;
    bool with_trns;  // a tRNS chunk: a colour key, or alpha for palette entries
    bool interlaced;
};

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

Bytes test_png(const PngCase& c) {
    testing::PngImage image;
    image.width = c.width;
    image.height = c.height;
    image.color_type = c.color_type;
    image.bit_depth = c.bit_depth;
    image.interlaced = c.interlaced;
    int channels = 1;
    switch (c.color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: channels = 3; break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: channels = 4; break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: channels = 2; break;
        default: break;
    }
    const int bytes_per_sample = c.bit_depth / 8;
    image.rows = test_samples(c.width * static_cast<std::uint32_t>(bytes_per_sample), c.height, channels, c.width);
    if (c.color_type == SPNG_COLOR_TYPE_INDEXED) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            image.palette.push_back(spng_plte_entry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                                    static_cast<std::uint8_t>(i * 7), 0});
        }
    }
    if (c.with_trns) {
        spng_trns trns{};
        if (c.color_type == SPNG_COLOR_TYPE_INDEXED) {
            trns.n_type3_entries = 256;
            for (std::uint32_t i = 0; i < 256; ++i) trns.type3_alpha[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 255);
        } else {
            trns.gray = image.rows[0];
        }
        image.trns = trns;
    }
    return testing::encode_png(image);
}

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
    constexpr std::size_t END_CHUNK = 12;
    struct File {
        Bytes bytes;
        bool refused;
    };
    std::vector<File> files;
    for (std::size_t n = 0; n < small.size(); ++n) {
        files.push_back({Bytes(small.begin(), small.begin() + static_cast<long>(n)), n < small.size() - END_CHUNK});
    }
    for (const std::size_t n : {large.size() / 3, large.size() / 2, large.size() - END_CHUNK - 1}) {
        files.push_back({Bytes(large.begin(), large.begin() + static_cast<long>(n)), true});
    }
    for (const std::size_t at : {std::size_t{40}, large.size() / 2, large.size() - END_CHUNK - 2}) {
        Bytes damaged = large;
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

}  // namespace
}  // namespace quantara
