/*
 * Builds farbfeld files in memory, passes them to `decode_farbfeld` and checks either the 16-bit
 * samples that come back or that a `DecodeError` is thrown. `farbfeld` writes the header and
 * whatever samples it is given, and `cut` and `with_magic` damage the result for the table of
 * refusals. The last two tests read pictures of the corpus from disk instead.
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

// The most significant byte goes first: 0x83000005 becomes 83 00 00 05.
void put32be(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The number of samples is not compared with width × height, so a test can claim more pixels than
// the file holds. The header takes 16 bytes: 8 of magic and 4 for each size.
Bytes farbfeld(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t>& samples) {
    const std::string magic = "farbfeld";
    Bytes out(magic.begin(), magic.end());
    put32be(out, width);
    put32be(out, height);
    for (const std::uint16_t sample : samples) {
        out.push_back(static_cast<std::uint8_t>(sample >> 8));
        out.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    }
    return out;
}

TEST(DecodeFarbfeld, BigEndianRgba16RowsFromTheTop) {
    // Most samples differ in their two bytes, so a swapped byte order shows: 0x0102 would come out
    // as 0x0201.
    const std::vector<std::uint16_t> samples = {0x0102, 0x0304, 0x0506, 0xFFFF, 0, 1, 0x8000, 0x00FF,
                                                7,      8,      9,      10,     11, 12, 13,    14};
    const Picture picture = decode_farbfeld(farbfeld(2, 2, samples));
    EXPECT_EQ(picture.width(), 2u);
    EXPECT_EQ(picture.height(), 2u);
    EXPECT_EQ(picture.layout(), RGBA16);
    EXPECT_EQ(samples_of<std::uint16_t>(picture), samples);
}

TEST(DecodeFarbfeld, BytesAfterThePixelsAreIgnored) {
    Bytes file = farbfeld(1, 1, {1, 2, 3, 4});
    file.push_back(0xAB);
    EXPECT_EQ(samples_of<std::uint16_t>(decode_farbfeld(file)), (std::vector<std::uint16_t>{1, 2, 3, 4}));
}

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct RefusalCase {
    const char* name;
    Bytes file;
};

class FarbfeldRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FarbfeldRefusals, AreDecodeErrors) { EXPECT_THROW(decode_farbfeld(GetParam().file), DecodeError); }

// `drop` must not exceed the file's length. Dropping 8 of a bare 16-byte header leaves just the
// magic.
Bytes cut(Bytes file, std::size_t drop) {
    file.erase(file.end() - static_cast<std::ptrdiff_t>(drop), file.end());
    return file;
}

// Overwrites the first bytes in place, so `magic` must be no longer than the file; one of 8
// letters leaves the size fields untouched.
Bytes with_magic(Bytes file, const std::string& magic) {
    std::copy(magic.begin(), magic.end(), file.begin());
    return file;
}

// The two large claims differ: 0xFFFFFFFF squared times 8 bytes a pixel does not fit in 64 bits,
// while 100000 × 100000 pixels come to 80 GB without overflowing.
INSTANTIATE_TEST_SUITE_P(
    BrokenFiles, FarbfeldRefusals,
    ::testing::Values(RefusalCase{"Empty", {}}, RefusalCase{"MagicOnly", cut(farbfeld(1, 1, {}), 8)},
                      RefusalCase{"HeaderCut", cut(farbfeld(1, 1, {}), 1)},
                      RefusalCase{"WrongMagic", with_magic(farbfeld(1, 1, {1, 2, 3, 4}), "farbfelt")},
                      RefusalCase{"HeaderOnly", farbfeld(4, 4, {})},
                      RefusalCase{"PixelsCutMidSample", cut(farbfeld(1, 1, {1, 2, 3, 4}), 1)},
                      RefusalCase{"LastRowMissing", farbfeld(2, 2, {1, 2, 3, 4, 5, 6, 7, 8})},
                      RefusalCase{"ZeroWidth", farbfeld(0, 5, {})}, RefusalCase{"ZeroHeight", farbfeld(5, 0, {})},
                      // A zero width with billions of rows once made the decoder walk them all.
                      RefusalCase{"ZeroWidthManyRows", farbfeld(0, 0x83000005, {})},
                      RefusalCase{"HugeSizes", farbfeld(0xFFFFFFFF, 0xFFFFFFFF, std::vector<std::uint16_t>(32, 0))},
                      RefusalCase{"OverTheLimit", farbfeld(100000, 100000, std::vector<std::uint16_t>(32, 0))}),
    [](const ::testing::TestParamInfo<RefusalCase>& param_info) { return std::string(param_info.param.name); });

// 8000 × 8000 pixels of 8 bytes are 512000000 bytes, yet the file has only one pixel. The time
// bound fails a decoder that does long work for the claimed size before it refuses.
TEST(DecodeFarbfeld, ClaimWithinTheLimitButWithoutPixelsIsRefusedQuickly) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(decode_farbfeld(farbfeld(8000, 8000, {1, 2, 3, 4})), DecodeError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(DecodeFarbfeld, CorpusFilesMeetTheirExpectations) { testing::expect_corpus_outcomes("farbfeld", decode_farbfeld); }

TEST(DecodeFarbfeld, CorpusGradientHasItsFullSixteenBitValues) {
    // Written as R = x × 257, G = (255 − x) × 257, B = x × 37, A = 65535 − y × 16384.
    const Picture picture = decode_farbfeld(
        tolvane::testing::read_file(std::string(TOLVANE_CORPUS_DIR) + "/generated/farbfeld/gradient16_256x4.ff"));
    ASSERT_EQ(picture.width(), 256u);
    ASSERT_EQ(picture.height(), 4u);
    for (std::uint32_t y = 0; y < 4; ++y) {
        const std::uint16_t* row = picture.row<std::uint16_t>(y);
        for (std::uint32_t x = 0; x < 256; ++x) {
            // Multiples of 257 have two equal bytes, so red and green look the same in either byte
            // order; the blue values, such as 255 × 37 = 0x24DB, are what reveal a swap.
            ASSERT_EQ(row[4 * x], x * 257) << x << "," << y;
            ASSERT_EQ(row[4 * x + 1], (255 - x) * 257) << x << "," << y;
            ASSERT_EQ(row[4 * x + 2], x * 37) << x << "," << y;
            ASSERT_EQ(row[4 * x + 3], 65535 - y * 16384) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace quantara
