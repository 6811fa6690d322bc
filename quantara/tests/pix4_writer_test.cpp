/*
 * Pins down the byte format of a PIX4 file and holds its ways of producing it to the same bytes.
 * The expected layout is an 8-byte header, four letters and then width and height in two bytes
 * each, followed by rows of 4-bit indices packed two to a byte. Files are written into a scratch
 * directory and read back, and the result is compared with the in-memory encoder, the row packer
 * and the size function. Failures must arrive as tolvane::Failure, with the status and system
 * error text checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "failure.hpp"
#include "pix4_writer.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes written(std::uint32_t width, std::uint32_t height, const IndexBuffer& indices) {
    tolvane::testing::ScratchDir dir;
    { const auto file = write_pix4_file((dir / "out.pix").string(), width, height, indices); }
    // The inner braces above end the life of the returned file object before the bytes are read
    // back here.
    return tolvane::testing::read_file(dir / "out.pix");
}

TEST(Pix4Writer, Examples) {
    struct Case {
        std::uint32_t width, height;
        IndexBuffer indices;
        Bytes bytes;
    };
    // Each row starts on a fresh byte, so an odd width leaves the last low half zero: the row 1,
    // 2, 3 becomes 0x12 0x30. A size with a zero side is still a valid file, holding the header
    // alone.
    const std::vector<Case> cases = {
        {3, 2, {1, 2, 3, 4, 5, 6}, {0x50, 0x49, 0x58, 0x34, 0x03, 0x00, 0x02, 0x00, 0x12, 0x30, 0x45, 0x60}},
        {1, 3, {15, 7, 1}, {'P', 'I', 'X', '4', 1, 0, 3, 0, 0xF0, 0x70, 0x10}},
        {4, 1, {1, 2, 3, 4}, {'P', 'I', 'X', '4', 4, 0, 1, 0, 0x12, 0x34}},
        {0, 144, {}, {'P', 'I', 'X', '4', 0, 0, 144, 0}},
        {320, 0, {}, {'P', 'I', 'X', '4', 0x40, 0x01, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(written(c.width, c.height, c.indices), c.bytes);
        EXPECT_EQ(encode_pix4(c.width, c.height, c.indices), c.bytes);
        EXPECT_EQ(pix4_file_size(c.width, c.height), c.bytes.size());
    }
}

TEST(Pix4Writer, WidthIsLittleEndian) {
    const Bytes bytes = written(300, 1, IndexBuffer(300, 0));
    EXPECT_EQ(bytes[4], 0x2C);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes.size(), 8u + 150u);
    // 320 / 2 × 144 = 23040 bytes of rows, plus the 8 of the header.
    EXPECT_EQ(pix4_file_size(320, 144), 23048u);
}

TEST(Pix4Writer, LargeFileIsTheSameAsOnePiece) {
    // 301 × 97: odd width, 14758 bytes, so the buffer fills more than once.
    const std::uint32_t width = 301, height = 97;
    IndexBuffer indices(std::size_t{width} * height);
    // The n / 5 term breaks the plain period of 16, so a repeated or skipped stretch is unlikely
    // to match by chance.
    for (std::size_t n = 0; n < indices.size(); ++n) indices[n] = static_cast<std::uint8_t>((n * 7 + n / 5) % 16);
    Bytes expected = {'P', 'I', 'X', '4', static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
                      static_cast<std::uint8_t>(height), 0};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; x += 2) {
            const std::uint8_t high = indices[y * width + x];
            const std::uint8_t low = x + 1 < width ? indices[y * width + x + 1] : 0;
            expected.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
    }
    ASSERT_GT(expected.size(), 8192u);
    EXPECT_EQ(written(width, height, indices), expected);
    EXPECT_EQ(encode_pix4(width, height, indices), expected);
    EXPECT_EQ(pack_pix4_rows(indices, width, height), Bytes(expected.begin() + 8, expected.end()));
}

TEST(Pix4Writer, OnlyTheLowFourBitsOfAnIndexCount) {
    // The high halves are dropped, not clamped or carried into the neighbour: 0x1A, 0xF5, 0x23
    // count as A, 5, 3.
    EXPECT_EQ(encode_pix4(3, 1, IndexBuffer{0x1A, 0xF5, 0x23}), (Bytes{'P', 'I', 'X', '4', 3, 0, 1, 0, 0xA5, 0x30}));
}

TEST(Pix4Writer, ReplacesAnExistingFileWhole) {
    tolvane::testing::ScratchDir dir;
    // The old file is far longer than the 9 bytes that replace it, so any tail left behind would
    // show.
    tolvane::testing::write_file(dir / "out.pix", Bytes(1000, 0xAA));
    { const auto file = write_pix4_file((dir / "out.pix").string(), 1, 1, IndexBuffer{9}); }
    EXPECT_EQ(tolvane::testing::read_file(dir / "out.pix"), (Bytes{'P', 'I', 'X', '4', 1, 0, 1, 0, 0x90}));
}

TEST(Pix4Writer, Failures) {
    tolvane::testing::ScratchDir dir;
    try {
        write_pix4_file((dir / "missing" / "out.pix").string(), 1, 1, IndexBuffer{1});
        FAIL();
    } catch (const tolvane::Failure& failure) {
        EXPECT_EQ(failure.status(), 101);
        EXPECT_EQ(std::string(failure.what()), "Error creating file: No such file or directory (os error 2)");
    }
    try {
        // On Linux /dev/full opens normally and refuses the data, so this reaches the write error
        // and not the create error above.
        write_pix4_file("/dev/full", 2, 2, IndexBuffer(4, 1));
        FAIL();
    } catch (const tolvane::Failure& failure) {
        EXPECT_EQ(failure.status(), 101);
        EXPECT_NE(std::string(failure.what()).find("No space left on device (os error 28)"), std::string::npos);
    }
    // Sizes past the 16-bit header fields are refused before the file exists.
    EXPECT_THROW(write_pix4_file((dir / "big.pix").string(), 65536, 0, IndexBuffer{}), tolvane::Failure);
    // 65536 is one past the largest 16-bit value; the other side is zero, so the empty buffer fits
    // the size and only the range can be at fault.
    EXPECT_THROW(encode_pix4(0, 65536, IndexBuffer{}), tolvane::Failure);
    EXPECT_FALSE(std::filesystem::exists(dir / "big.pix"));
}

}  // namespace
}  // namespace quantara
