// The ".pix" reader: worked examples byte for byte, and every problem with its exact text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "pix4_reader.hpp"

namespace {

using namespace tolvane::tool;
using Bytes = std::vector<std::uint8_t>;
using Grid = std::vector<std::vector<std::uint8_t>>;

// Magic, then width and height as 16-bit numbers, low byte first: a width of 256 gives 00 01. Bits
// above the lower 16 are dropped, so 65535 is the largest side that can be written.
Bytes header(std::uint32_t w, std::uint32_t h) {
    return {'P', 'I', 'X', '4', static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
}

// The first argument is taken by value, so appending does not touch the caller's bytes and a
// shared example can be reused in several cases.
Bytes with_rows(Bytes bytes, const Bytes& rows) {
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

// Builds the mask expected from used_indices, with bit i set when index i occurs: 1, 7 and 15 give
// 0x8082. Indices must lie between 0 and 15 to fit, and a repeated one changes nothing.
std::uint16_t bits(std::initializer_list<int> indices) {
    std::uint16_t mask = 0;
    for (const int i : indices) mask = static_cast<std::uint16_t>(mask | 1u << i);
    return mask;
}

TEST(Pix4Reader, ReadsTheWorkedExamples) {
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t width, height;
        Grid indices;  // row by row
        std::uint16_t used;
    };
    // Two pixels share a byte, the left one in the high half, and each row starts on a new byte: a
    // row of 3 takes (3 + 1) / 2 = 2 bytes, so 12 30 reads as 1, 2, 3. In the 3x1 case the final F
    // is padding, so the mask has bit 0 alone. A picture with no width still has its 5 rows, all
    // empty.
    const std::vector<Case> cases = {
        {"3x2", {0x50, 0x49, 0x58, 0x34, 0x03, 0x00, 0x02, 0x00, 0x12, 0x30, 0x45, 0x60}, 3, 2,
         {{1, 2, 3}, {4, 5, 6}}, bits({1, 2, 3, 4, 5, 6})},
        {"one pixel wide", with_rows(header(1, 3), {0xF0, 0x70, 0x10}), 1, 3, {{15}, {7}, {1}}, bits({1, 7, 15})},
        // Padding nibbles are no pixels, whatever they hold.
        {"padding set", with_rows(header(1, 3), {0xFA, 0x7B, 0x1C}), 1, 3, {{15}, {7}, {1}}, bits({1, 7, 15})},
        {"3x1 padding set", with_rows(header(3, 1), {0x00, 0x0F}), 3, 1, {{0, 0, 0}}, bits({0})},
        {"even width", with_rows(header(4, 2), {0x01, 0x23, 0x45, 0x67}), 4, 2, {{0, 1, 2, 3}, {4, 5, 6, 7}},
         bits({0, 1, 2, 3, 4, 5, 6, 7})},
        {"every index", with_rows(header(16, 1), {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}), 16, 1,
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}, 0xFFFF},
        {"width 256, little-endian", with_rows(header(256, 1), Bytes(128, 0x99)), 256, 1,
         {std::vector<std::uint8_t>(256, 9)}, bits({9})},
        {"no width", header(0, 5), 0, 5, {{}, {}, {}, {}, {}}, 0},
        {"no height", header(4, 0), 4, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows in the result point into c.file, so that vector must stay alive and unchanged
        // while the picture is used.
        const Pix4Reading reading = read_pix4(c.file);
        // Stops the test here on a problem, because the std::get below would throw. The problem
        // text is fetched only when the check fails.
        ASSERT_TRUE(std::holds_alternative<Pix4View>(reading)) << std::get<Pix4Problem>(reading).text;
        const Pix4View& picture = std::get<Pix4View>(reading);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.empty(), c.width == 0 || c.height == 0);
        // A view into the file itself, not a copy.
        EXPECT_EQ(picture.rows.data(), c.file.data() + 8);
        EXPECT_EQ(picture.rows.size(), c.file.size() - 8);
        // Reading through index(x, y) instead of the raw bytes checks the choice of byte and half
        // at each position.
        Grid indices(picture.height);
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) indices[y].push_back(picture.index(x, y));
        }
        EXPECT_EQ(indices, c.indices);
        // The mask is compared on its own because it must skip padding too: FA, 7B, 1C at width 1
        // count 15, 7 and 1, but not 10, 11 and 12.
        EXPECT_EQ(used_indices(picture), c.used);
    }
}

// The checks run in a fixed order: header length, magic, then the size worked out from width and
// height. The single byte 'X' is therefore called too short, although it could not begin the magic
// either.
TEST(Pix4Reader, NamesTheFirstProblem) {
    const Bytes example = {'P', 'I', 'X', '4', 3, 0, 2, 0, 0x12, 0x30, 0x45, 0x60};
    struct Case {
        Bytes file;
        std::string problem;
    };
    // The size needed is 8 plus the height times the row bytes. For 65535x65535 that is 8 + 65535
    // * 32768 = 2147450888, computed without reading any rows. A width of 0 gives rows of 0 bytes,
    // so 0x300 needs just the 8-byte header. A file must match the size exactly: one byte less is
    // truncated, and one byte more is a problem as well.
    const std::vector<Case> cases = {
        {{}, "it is 0 bytes long, shorter than the 8-byte header"},
        {{'X'}, "it is 1 byte long, shorter than the 8-byte header"},
        {Bytes(example.begin(), example.begin() + 7), "it is 7 bytes long, shorter than the 8-byte header"},
        {with_rows({'P', 'I', 'X', '5', 3, 0, 2, 0}, {0x12, 0x30, 0x45, 0x60}), "it does not begin with \"PIX4\""},
        {with_rows({'p', 'i', 'x', '4', 3, 0, 2, 0}, {0x12, 0x30, 0x45, 0x60}), "it does not begin with \"PIX4\""},
        // The magic is checked before the length.
        {{'P', 'N', 'G', '4', 0xFF, 0xFF, 0xFF, 0xFF}, "it does not begin with \"PIX4\""},
        {Bytes(example.begin(), example.end() - 1), "it is truncated: a 3x2 picture needs 12 bytes, the file has 11"},
        {header(3, 2), "it is truncated: a 3x2 picture needs 12 bytes, the file has 8"},
        {header(65535, 65535), "it is truncated: a 65535x65535 picture needs 2147450888 bytes, the file has 8"},
        {with_rows(header(1, 1), {}), "it is truncated: a 1x1 picture needs 9 bytes, the file has 8"},
        {with_rows(example, {0x00}), "it is 13 bytes long, but a 3x2 picture needs 12 bytes"},
        {with_rows(header(0, 0), {0x00}), "it is 9 bytes long, but a 0x0 picture needs 8 bytes"},
        {with_rows(header(0, 300), {0x00, 0x00}), "it is 10 bytes long, but a 0x300 picture needs 8 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        const Pix4Reading reading = read_pix4(c.file);
        // The assertion comes before std::get, which would throw if the broken file had been
        // accepted as a picture.
        ASSERT_TRUE(std::holds_alternative<Pix4Problem>(reading));
        EXPECT_EQ(std::get<Pix4Problem>(reading).text, c.problem);
    }
}

}  // namespace
