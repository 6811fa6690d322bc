#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "corpus_manifest.hpp"
#include "decoders.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int HALF = 1;
constexpr int FLOAT = 2;

struct Channel {
    std::string name;
    int type;
};

// An uncompressed OpenEXR file written by hand, scan lines or (with `tile` set) one level of
// tiles. Channel names must be given in the file's order (sorted by name).
struct ExrShape {
    int x_min = 0;
    int y_min = 0;
    int x_max = 0;
    int y_max = 0;
    std::vector<Channel> channels;
    std::uint32_t tile = 0;
    std::uint8_t level_mode = 0;  // of tiles: 0 one level, 1 mipmap, 2 ripmap (header only)
};

// Sample values that half floats hold exactly.
float sample_value(std::size_t channel, int x, int y) {
    return static_cast<float>(channel + 1) * 0.5f + static_cast<float>(x) * 0.25f + static_cast<float>(y) * 2.0f;
}

std::uint16_t half_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    if ((bits & 0x7FFFFFFF) == 0) return static_cast<std::uint16_t>(bits >> 16);
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const std::uint32_t exponent = ((bits >> 23) & 0xFF) - 127 + 15;
    return static_cast<std::uint16_t>(sign | exponent << 10 | ((bits >> 13) & 0x3FF));
}

void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put_float(Bytes& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put(out, bits, 4);
}
void put_text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void attribute(Bytes& out, const std::string& name, const std::string& type, const Bytes& value) {
    put_text(out, name);
    put_text(out, type);
    put(out, value.size(), 4);
    out.insert(out.end(), value.begin(), value.end());
}
Bytes box(int x_min, int y_min, int x_max, int y_max) {
    Bytes out;
    for (const int v : {x_min, y_min, x_max, y_max}) put(out, static_cast<std::uint32_t>(v), 4);
    return out;
}

void put_samples(Bytes& out, const ExrShape& shape, int y, int x_from, int x_to) {
    for (std::size_t c = 0; c < shape.channels.size(); ++c) {
        for (int x = x_from; x <= x_to; ++x) {
            const float v = sample_value(c, x, y);
            if (shape.channels[c].type == HALF) put(out, half_bits(v), 2);
            else put_float(out, v);
        }
    }
}

// With `header_only`, the file ends after its header.
Bytes write_exr(const ExrShape& shape, bool header_only = false) {
    Bytes out;
    put(out, 0x01312F76, 4);
    put(out, shape.tile != 0 ? 0x202 : 2, 4);
    Bytes channels;
    for (const Channel& c : shape.channels) {
        put_text(channels, c.name);
        put(channels, static_cast<std::uint32_t>(c.type), 4);
        put(channels, 0, 4);
        put(channels, 1, 4);
        put(channels, 1, 4);
    }
    channels.push_back(0);
    attribute(out, "channels", "chlist", channels);
    attribute(out, "compression", "compression", {0});
    attribute(out, "dataWindow", "box2i", box(shape.x_min, shape.y_min, shape.x_max, shape.y_max));
    attribute(out, "displayWindow", "box2i", box(shape.x_min, shape.y_min, shape.x_max, shape.y_max));
    attribute(out, "lineOrder", "lineOrder", {0});
    Bytes one;
    put_float(one, 1.0f);
    attribute(out, "pixelAspectRatio", "float", one);
    attribute(out, "screenWindowCenter", "v2f", Bytes(8, 0));
    attribute(out, "screenWindowWidth", "float", one);
    if (shape.tile != 0) {
        Bytes tiles;
        put(tiles, shape.tile, 4);
        put(tiles, shape.tile, 4);
        tiles.push_back(shape.level_mode);
        attribute(out, "tiles", "tiledesc", tiles);
    }
    out.push_back(0);
    if (header_only) return out;

    std::vector<Bytes> chunks;
    if (shape.tile == 0) {
        for (int y = shape.y_min; y <= shape.y_max; ++y) {
            Bytes data;
            put_samples(data, shape, y, shape.x_min, shape.x_max);
            Bytes chunk;
            put(chunk, static_cast<std::uint32_t>(y), 4);
            put(chunk, data.size(), 4);
            chunk.insert(chunk.end(), data.begin(), data.end());
            chunks.push_back(chunk);
        }
    } else {
        const int size = static_cast<int>(shape.tile);
        for (int ty = 0; shape.y_min + ty * size <= shape.y_max; ++ty) {
            for (int tx = 0; shape.x_min + tx * size <= shape.x_max; ++tx) {
                Bytes data;
                const int y0 = shape.y_min + ty * size;
                const int x0 = shape.x_min + tx * size;
                for (int y = y0; y <= std::min(y0 + size - 1, shape.y_max); ++y) {
                    put_samples(data, shape, y, x0, std::min(x0 + size - 1, shape.x_max));
                }
                Bytes chunk;
                for (const int v : {tx, ty, 0, 0}) put(chunk, static_cast<std::uint32_t>(v), 4);
                put(chunk, data.size(), 4);
                chunk.insert(chunk.end(), data.begin(), data.end());
                chunks.push_back(chunk);
            }
        }
    }
    std::uint64_t offset = out.size() + 8 * chunks.size();
    for (const Bytes& chunk : chunks) {
        put(out, offset, 8);
        offset += chunk.size();
    }
    for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

ExrShape shape(int x_min, int y_min, int width, int height, std::vector<Channel> channels, std::uint32_t tile = 0) {
    return ExrShape{x_min, y_min, x_min + width - 1, y_min + height - 1, std::move(channels), tile};
}

struct DecodeCase {
    const char* name;
    ExrShape shape;
    Layout layout;
    // For each output channel, the file channel it comes from (index into shape.channels), or a
    // constant: -1 for 0.0, -2 for 1.0.
    std::vector<int> sources;
};

const std::vector<DecodeCase>& decode_cases() {
    static const std::vector<DecodeCase> cases = {
        {"rgba_half_scanlines", shape(0, 0, 3, 2, {{"A", HALF}, {"B", HALF}, {"G", HALF}, {"R", HALF}}), RGBA_F32, {3, 2, 1, 0}},
        {"rgb_float_negative_origin", shape(-3, -2, 4, 3, {{"B", FLOAT}, {"G", FLOAT}, {"R", FLOAT}}), RGB_F32, {2, 1, 0}},
        {"mixed_half_and_float", shape(1, 1, 2, 2, {{"B", HALF}, {"G", FLOAT}, {"R", HALF}}), RGB_F32, {2, 1, 0}},
        {"luminance_only_spread_to_rgb", shape(0, 0, 5, 2, {{"Y", HALF}}), RGB_F32, {0, 0, 0}},
        {"green_only_others_zero", shape(0, 0, 2, 2, {{"G", FLOAT}}), RGB_F32, {-1, 0, -1}},
        {"red_and_alpha", shape(0, 0, 2, 1, {{"A", HALF}, {"R", HALF}}), RGBA_F32, {1, -1, -1, 0}},
        {"other_channels_ignored", shape(0, 0, 2, 1, {{"B", HALF}, {"G", HALF}, {"R", HALF}, {"Z", FLOAT}}), RGB_F32, {2, 1, 0}},
        {"tiled_with_partial_tiles", shape(5, 7, 20, 18, {{"A", HALF}, {"B", HALF}, {"G", HALF}, {"R", HALF}}, 16), RGBA_F32, {3, 2, 1, 0}},
    };
    return cases;
}

class DecodeExrCase : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeExrCase, DecodesTheDataWindow) {
    const DecodeCase& c = GetParam();
    const Picture picture = decode_exr(write_exr(c.shape));
    const auto width = static_cast<std::uint32_t>(c.shape.x_max - c.shape.x_min + 1);
    const auto height = static_cast<std::uint32_t>(c.shape.y_max - c.shape.y_min + 1);
    ASSERT_EQ(picture.width(), width);
    ASSERT_EQ(picture.height(), height);
    ASSERT_EQ(picture.layout(), c.layout);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float* row = picture.row<float>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::vector<float> expected;
            for (const int source : c.sources) {
                expected.push_back(source == -1 ? 0.0f
                                   : source == -2 ? 1.0f
                                                  : sample_value(static_cast<std::size_t>(source), c.shape.x_min + static_cast<int>(x),
                                                                 c.shape.y_min + static_cast<int>(y)));
            }
            // OpenEXR colour is premultiplied: it comes out divided by alpha (never 0 here).
            if (c.layout.has_alpha()) {
                for (std::size_t k = 0; k + 1 < expected.size(); ++k) expected[k] /= expected.back();
            }
            for (std::size_t k = 0; k < c.sources.size(); ++k) {
                ASSERT_EQ(row[x * c.sources.size() + k], expected[k]) << "pixel " << x << "," << y << " channel " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, DecodeExrCase, ::testing::ValuesIn(decode_cases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& case_info) { return std::string(case_info.param.name); });

TEST(DecodeExr, DamagedFilesAreRefused) {
    const std::vector<Channel> rgb = {{"B", HALF}, {"G", HALF}, {"R", HALF}};
    const Bytes good = write_exr(shape(0, 0, 8, 8, rgb));
    const Bytes tiled = write_exr(shape(0, 0, 40, 40, rgb, 16));
    const auto cut = [](const Bytes& file, std::size_t keep) { return Bytes(file.begin(), file.begin() + static_cast<long>(keep)); };

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not an OpenEXR file", Bytes{'P', 'N', 'G', 0, 2, 0, 0, 0}},
        {"magic only", cut(good, 4)},
        {"header cut short", cut(good, 60)},
        {"scan lines cut off", cut(good, good.size() * 2 / 3)},
        {"tiles cut off", cut(tiled, tiled.size() - 100)},
        {"no colour channels", write_exr(shape(0, 0, 2, 2, {{"Z", FLOAT}}))},
        {"huge data window", write_exr(ExrShape{0, 0, 99999, 99999, rgb, 0}, true)},
        {"data window spanning every coordinate", write_exr(ExrShape{INT_MIN, 0, INT_MAX, 0, rgb, 0}, true)},
        {"inverted data window", write_exr(ExrShape{5, 5, 4, 4, rgb, 0})},
        {"more chunks than the file can hold", write_exr(shape(0, 0, 1, 200000, rgb), true)},
        {"huge tiles", write_exr(shape(0, 0, 2, 2, rgb, 0x40000000), true)},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_THROW(decode_exr(file), DecodeError) << name;
    }
}

// A multi-part file of `parts` uncompressed scan-line parts, each like `shape`; `extra` (whole
// attributes) goes into the last header, and `chunk_count` replaces each part's true count.
Bytes write_multipart(const ExrShape& shape, int parts, const Bytes& extra = {}, std::int64_t chunk_count = -1) {
    const Bytes single = write_exr(shape, true);
    const Bytes attributes(single.begin() + 8, single.end() - 1);  // without the end mark
    const int lines = shape.y_max - shape.y_min + 1;
    Bytes out;
    put(out, 0x01312F76, 4);
    put(out, 0x1002, 4);
    for (int p = 0; p < parts; ++p) {
        out.insert(out.end(), attributes.begin(), attributes.end());
        const std::string name = "part" + std::to_string(p);
        attribute(out, "name", "string", Bytes(name.begin(), name.end()));
        const std::string type = "scanlineimage";
        attribute(out, "type", "string", Bytes(type.begin(), type.end()));
        Bytes count;
        put(count, static_cast<std::uint64_t>(chunk_count >= 0 ? chunk_count : lines), 4);
        attribute(out, "chunkCount", "int", count);
        if (p == parts - 1) out.insert(out.end(), extra.begin(), extra.end());
        out.push_back(0);
    }
    out.push_back(0);
    std::vector<Bytes> chunks;
    for (int p = 0; p < parts; ++p) {
        for (int y = shape.y_min; y <= shape.y_max; ++y) {
            Bytes data;
            put_samples(data, shape, y, shape.x_min, shape.x_max);
            Bytes chunk;
            put(chunk, static_cast<std::uint32_t>(p), 4);
            put(chunk, static_cast<std::uint32_t>(y), 4);
            put(chunk, data.size(), 4);
            chunk.insert(chunk.end(), data.begin(), data.end());
            chunks.push_back(chunk);
        }
    }
    std::uint64_t offset = out.size() + 8 * chunks.size();
    for (const Bytes& chunk : chunks) {
        put(out, offset, 8);
        offset += chunk.size();
    }
    for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::string refusal(const Bytes& file) {
    try {
        (void)decode_exr(file);
    } catch (const DecodeError& error) {
        return error.what();
    }
    return "";
}

// Fuzzing found small files whose headers made the library ask for gigabytes before it noticed
// that they are short: an attribute declared at 521 bytes whose fixed-size type the library reads
// as 9, so that it took later bytes for a 2 GB attribute; and a scan line of 15 million pixels
// in a file without a compression attribute, which the library reads as ZIP (16 lines a chunk);
// and a header with three channel lists, the first of which runs past its size, which the
// library reads to its end mark all the same. Seeds found a fourth: an ID manifest, which the
// library reads 4 bytes past its end, so that the name of the next attribute, "XXXXdataWindow",
// lost its first 4 bytes and gave the library a data window 179 million pixels wide, whose scan
// line buffer it allocated (2 GB) before the decoder saw the window.
TEST(DecodeExr, FuzzFindingsAreRefusedBeforeTheLibrarySeesThem) {
    const std::string crashers =
        (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "crashers" / "exr").string();
    EXPECT_EQ(refusal(tolvane::testing::read_file(crashers + "/exr-attribute-2gb.exr")),
              "OpenEXR header attribute of type tiledesc has 521 bytes instead of 9");
    EXPECT_EQ(refusal(tolvane::testing::read_file(crashers + "/exr-compressor-buffer.exr")),
              "OpenEXR picture with its chunk buffers is over the 512 MiB decoding limit");
    EXPECT_EQ(refusal(tolvane::testing::read_file(crashers + "/exr-repeated-channel-list.exr")),
              "OpenEXR channel list does not end where its size says");
    EXPECT_EQ(refusal(tolvane::testing::read_file(crashers + "/exr-idmanifest-hidden-data-window.exr")),
              "OpenEXR files with an ID manifest are not supported");
}

TEST(DecodeExr, HeaderAttributesAreCheckedAsTheLibraryReadsThem) {
    const std::vector<Channel> rgb = {{"B", HALF}, {"G", HALF}, {"R", HALF}};
    // A well-formed file with one more attribute (names sort after the standard ones, so the
    // attribute is inserted just before the header's end mark).
    const auto with_attribute = [&](const std::string& type, const Bytes& value, std::int64_t declared = -1) {
        Bytes file = write_exr(shape(0, 0, 2, 2, rgb));
        const Bytes plain_header = write_exr(shape(0, 0, 2, 2, rgb), true);
        Bytes extra;
        put_text(extra, "zExtra");
        put_text(extra, type);
        put(extra, static_cast<std::uint64_t>(declared >= 0 ? declared : static_cast<std::int64_t>(value.size())), 4);
        extra.insert(extra.end(), value.begin(), value.end());
        // The chunk offsets move by the attribute's length.
        Bytes out(file.begin(), file.begin() + static_cast<long>(plain_header.size() - 1));
        out.insert(out.end(), extra.begin(), extra.end());
        out.push_back(0);
        const std::size_t chunks = 2;
        for (std::size_t i = 0; i < chunks; ++i) {
            std::uint64_t offset = 0;
            for (int b = 0; b < 8; ++b) offset |= std::uint64_t{file[plain_header.size() + 8 * i + static_cast<std::size_t>(b)]} << (8 * b);
            put(out, offset + extra.size(), 8);
        }
        out.insert(out.end(), file.begin() + static_cast<long>(plain_header.size() + 8 * chunks), file.end());
        return out;
    };
    Bytes strings;
    put(strings, 2, 4);
    strings.insert(strings.end(), {'h', 'i'});
    Bytes preview;
    put(preview, 1, 4);
    put(preview, 2, 4);
    preview.resize(16, 7);
    // One half-float channel "A", then the list's end mark.
    Bytes channel_list = {'A', 0};
    put(channel_list, 1, 4);
    put(channel_list, 0, 4);
    put(channel_list, 1, 4);
    put(channel_list, 1, 4);
    channel_list.push_back(0);

    // Accepted: each value the size the library reads.
    for (const auto& [type, value] : std::vector<std::pair<std::string, Bytes>>{
             {"v2f", Bytes(8, 0)}, {"stringvector", strings}, {"preview", preview}, {"someOtherType", Bytes(5, 1)},
             {"chlist", channel_list}}) {
        EXPECT_EQ(refusal(with_attribute(type, value)), "") << type;
    }
    // Refused: values the library would read at another length, or sized past the file.
    Bytes long_string = strings;
    long_string[0] = 3;
    Bytes short_list = channel_list;
    short_list.insert(short_list.end(), {1, 2, 3, 4});
    Bytes big_preview = preview;
    big_preview[4] = 0xFF;
    big_preview[7] = 0x7F;
    const std::vector<std::tuple<const char*, Bytes, std::string>> refused = {
        {"fixed type of another size", with_attribute("v2f", Bytes(12, 0)), "OpenEXR header attribute of type v2f has 12 bytes instead of 8"},
        {"string running past the list", with_attribute("stringvector", long_string), "OpenEXR string list attribute runs past its size"},
        {"preview larger than its attribute", with_attribute("preview", big_preview), "OpenEXR preview picture does not fill its attribute"},
        {"float list with a part of a float", with_attribute("floatvector", Bytes(6, 0)), "OpenEXR float list attribute is not a whole number of floats"},
        {"channel list under another name, ending before its size", with_attribute("chlist", short_list),
         "OpenEXR channel list does not end where its size says"},
        {"ID manifest, which the library reads past its size", with_attribute("idmanifest", Bytes(12, 0)),
         "OpenEXR files with an ID manifest are not supported"},
        {"size past the end of the file", with_attribute("someOtherType", Bytes(5, 1), 0x7FFFFFFF),
         "OpenEXR header attribute of 2147483647 bytes runs past the end of the file"},
    };
    for (const auto& [name, file, message] : refused) {
        EXPECT_EQ(refusal(file), message) << name;
    }
}

TEST(DecodeExr, EveryHeaderOfAMultiPartFileIsChecked) {
    const std::vector<Channel> rgb = {{"B", HALF}, {"G", HALF}, {"R", HALF}};
    const ExrShape three_by_two = shape(0, 0, 3, 2, rgb);
    const Picture picture = decode_exr(write_multipart(three_by_two, 2));
    ASSERT_EQ(picture.width(), 3u);
    ASSERT_EQ(picture.height(), 2u);
    EXPECT_EQ(picture.row<float>(1)[2 * 3], sample_value(2, 2, 1));  // R of pixel (2, 1): channel 2

    Bytes wrong_size;
    attribute(wrong_size, "zExtra", "v2f", Bytes(12, 0));
    EXPECT_EQ(refusal(write_multipart(three_by_two, 2, wrong_size)), "OpenEXR header attribute of type v2f has 12 bytes instead of 8");
    EXPECT_EQ(refusal(write_multipart(three_by_two, 2, {}, 1000000)), "OpenEXR file is truncated: its chunk table is incomplete");
}

TEST(DecodeExr, ChunkBuffersAreBoundedByTheLimitAndTheFile) {
    const std::vector<Channel> rgba = {{"A", FLOAT}, {"B", FLOAT}, {"G", FLOAT}, {"R", FLOAT}};
    // 2000000 × 1 float RGBA: a 32 MB picture and buffers well inside the limit, but its single
    // uncompressed scan line (32 MB) cannot be in a file of a few hundred bytes.
    EXPECT_EQ(refusal(write_exr(shape(0, 0, 2000000, 1, rgba), true)), "OpenEXR file is too small for a chunk of 32000000 bytes");
    // Tiles of 8192 × 8192 float RGBA for a 2 × 2 picture: each tile buffer is 1 GiB.
    EXPECT_EQ(refusal(write_exr(shape(0, 0, 2, 2, rgba, 8192), true)), "OpenEXR picture with its chunk buffers is over the 512 MiB decoding limit");
    // Luminance/chroma, read through the library's RGBA interface: 10000000 × 2 pixels take 240 MB
    // here and 240 MB of chunk buffers, and the interface adds half-float pixels and some 33 rows
    // of them for rebuilding chroma (2.7 GB).
    EXPECT_EQ(refusal(write_exr(shape(0, 0, 10000000, 2, {{"BY", HALF}, {"RY", HALF}, {"Y", HALF}}), true)),
              "OpenEXR picture with its chunk buffers is over the 512 MiB decoding limit");
}

TEST(DecodeExr, TheChunkTableCountsEveryLevelOfTiles) {
    // 8 × 8 in 1 × 1 tiles: 64 tiles at level 0; mipmap levels add 16 + 4 + 1, ripmap levels
    // (8 + 4 + 2 + 1 across and down) make 225.
    const std::vector<Channel> rgb = {{"B", HALF}, {"G", HALF}, {"R", HALF}};
    for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
        ExrShape tiled = shape(0, 0, 8, 8, rgb, 1);
        tiled.level_mode = mode;
        Bytes file = write_exr(tiled, true);
        file.resize(file.size() + 64 * 8, 0);  // room for the level-0 offsets only
        EXPECT_EQ(refusal(file), "OpenEXR file is truncated: its chunk table is incomplete") << int{mode};
    }
}

TEST(DecodeExr, CorpusFilesMeetTheirExpectations) {
    testing::expect_corpus_outcomes("exr", &decode_exr);
}

}  // namespace
}  // namespace quantara
