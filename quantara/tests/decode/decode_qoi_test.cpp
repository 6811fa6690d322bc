/*
 * Assembles QOI streams byte by byte from a header, hand-written chunks and an end marker, and
 * checks what the decoder makes of them. The helpers do not check that the chunks fit the claimed
 * size, which is how the damaged and exaggerated files are made. A stream that ends early is
 * filled with its last pixel, whereas one too short to be plausible for its size is refused.
 * Corpus files cover the rest.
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

constexpr std::uint8_t OP_RGB = 0xFE;
constexpr std::uint8_t OP_RGBA = 0xFF;
// The low six bits hold the length. Runs stop at 62 (0xFD), since 63 and 64 would give 0xFE and
// 0xFF, the two tags above.
constexpr std::uint8_t OP_RUN = 0xC0;  // | run length − 1
const Bytes END_MARKER = {0, 0, 0, 0, 0, 0, 0, 1};

// Writes 14 bytes: the magic, width and height high byte first, then channels at index 12 and
// colour space at index 13. Width 2 becomes 00 00 00 02.
Bytes header(std::uint32_t width, std::uint32_t height, std::uint8_t channels, std::uint8_t colourspace = 0) {
    Bytes out{'q', 'o', 'i', 'f'};
    for (const std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    out.push_back(channels);
    out.push_back(colourspace);
    return out;
}

Bytes qoi(std::uint32_t width, std::uint32_t height, std::uint8_t channels, const Bytes& chunks, bool end_marker = true) {
    Bytes out = header(width, height, channels);
    out.insert(out.end(), chunks.begin(), chunks.end());
    if (end_marker) out.insert(out.end(), END_MARKER.begin(), END_MARKER.end());
    return out;
}

// Four pixels: an RGBA pixel, an RGB one (keeping the alpha), and a run of two of it.
const Bytes CHUNKS = {OP_RGBA, 10, 20, 30, 40, OP_RGB, 50, 60, 70, OP_RUN | 1};

TEST(DecodeQoi, FourChannelsGiveRgba) {
    const Picture picture = decode_qoi(qoi(2, 2, 4, CHUNKS));
    EXPECT_EQ(picture.width(), 2u);
    EXPECT_EQ(picture.height(), 2u);
    EXPECT_EQ(picture.layout(), RGBA8);
    // The run byte 0xC1 stands for two more pixels, and alpha 40 carries over from the first pixel
    // to the other three.
    EXPECT_EQ(samples_of(picture), (Bytes{10, 20, 30, 40, 50, 60, 70, 40, 50, 60, 70, 40, 50, 60, 70, 40}));
}

TEST(DecodeQoi, ThreeChannelsGiveRgb) {
    const Picture picture = decode_qoi(qoi(4, 1, 3, CHUNKS));
    EXPECT_EQ(picture.layout(), RGB8);
    // The header's channel count decides the layout: the alpha in the first chunk is read and
    // dropped.
    EXPECT_EQ(samples_of(picture), (Bytes{10, 20, 30, 50, 60, 70, 50, 60, 70, 50, 60, 70}));
}

TEST(DecodeQoi, CutStreamRepeatsTheLastDecodedPixel) {
    // Without its end marker the last 8 bytes are taken as the marker's room and not decoded:
    // here everything after the first chunk.
    const Picture picture = decode_qoi(qoi(4, 1, 4, CHUNKS, false));
    // The file is 14 + 10 = 24 bytes, so chunks may start before byte 16. The first starts at 14
    // and is read whole; the next would start at 19, so its pixel fills the remaining three.
    EXPECT_EQ(samples_of(picture), (Bytes{10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}));
}

TEST(DecodeQoi, CorpusStreamCutInHalfDecodesItsFirstHalf) {
    const std::string root = TOLVANE_CORPUS_DIR;
    const Picture whole = decode_qoi(tolvane::testing::read_file(root + "/generated/qoi/rgba64_4ch.qoi"));
    const Picture cut = decode_qoi(tolvane::testing::read_file(root + "/generated/bad/truncated_stream.qoi"));
    // Equal sizes are needed before the rows below can be compared sample by sample.
    ASSERT_EQ(cut.width(), whole.width());
    ASSERT_EQ(cut.height(), whole.height());
    // Compares the top row, which precedes the cut; rows after it hold the repeated pixel.
    EXPECT_EQ(Bytes(cut.row<std::uint8_t>(0), cut.row<std::uint8_t>(0) + cut.row_samples()),
              Bytes(whole.row<std::uint8_t>(0), whole.row<std::uint8_t>(0) + whole.row_samples()));
}

struct RefusalCase {
    const char* name;
    Bytes file;
};

class QoiRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(QoiRefusals, AreDecodeErrors) { EXPECT_THROW(decode_qoi(GetParam().file), DecodeError); }

// Drops bytes from the end; `drop` must not exceed the file's size. The cast keeps the iterator
// arithmetic signed.
Bytes cut(Bytes file, std::size_t drop) {
    file.erase(file.end() - static_cast<std::ptrdiff_t>(drop), file.end());
    return file;
}

// Works on its own copy; `at` must lie inside the file, as the index is not checked.
Bytes with_byte(Bytes file, std::size_t at, std::uint8_t value) {
    file[at] = value;
    return file;
}

// Index 3 is the last byte of the magic and 13 the colour space. 15000 × 15000 is 225 million
// pixels, under the library's ceiling, but 900 million bytes at four channels. 10000 × 10000 × 3
// is 300 million bytes and fits, yet at 62 pixels a byte it would need over 1.6 million bytes of
// chunks.
INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, QoiRefusals,
    ::testing::Values(
        RefusalCase{"Empty", {}}, RefusalCase{"HeaderCut", cut(header(1, 1, 4), 1)},
        RefusalCase{"HeaderOnly", header(2, 2, 4)},
        RefusalCase{"HeaderAndEndMarkerOnly", qoi(2, 2, 4, {})},
        RefusalCase{"WrongMagic", with_byte(qoi(2, 2, 4, CHUNKS), 3, 'x')},
        RefusalCase{"FiveChannels", qoi(2, 2, 5, CHUNKS)}, RefusalCase{"TwoChannels", qoi(2, 2, 2, CHUNKS)},
        RefusalCase{"UnknownColourSpace", with_byte(qoi(2, 2, 4, CHUNKS), 13, 2)},
        RefusalCase{"ZeroWidth", qoi(0, 2, 4, CHUNKS)}, RefusalCase{"ZeroHeight", qoi(2, 0, 4, CHUNKS)},
        RefusalCase{"HugeSizes", qoi(100000, 100000, 4, CHUNKS)},
        RefusalCase{"LargestSizes", qoi(0xFFFFFFFF, 0xFFFFFFFF, 3, CHUNKS)},
        // Fits the library's own pixel ceiling (400 million) but not the decoding limit.
        RefusalCase{"OverTheDecodingLimit", qoi(15000, 15000, 4, CHUNKS)},
        // Within both, but a few bytes cannot describe 100 million pixels.
        RefusalCase{"FarTooShortForItsPixels", qoi(10000, 10000, 3, CHUNKS)}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) { return std::string(param_info.param.name); });

TEST(DecodeQoi, HugeClaimsAreRefusedQuickly) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(decode_qoi(qoi(100000, 100000, 4, CHUNKS)), DecodeError);
    // 64 full runs describe 64 × 62 = 3968 of 100 million pixels. The 400 million bytes claimed
    // are within the limit, so the length of the data has to be what refuses it.
    EXPECT_THROW(decode_qoi(qoi(10000, 10000, 4, Bytes(64, OP_RUN | 61))), DecodeError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(DecodeQoi, CorpusFilesMeetTheirExpectations) { testing::expect_corpus_outcomes("qoi", decode_qoi); }

}  // namespace
}  // namespace quantara
