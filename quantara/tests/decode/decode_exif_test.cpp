/*
 * Checks that exif_orientation returns the orientation stored in an Exif block, or 1 when the
 * block is damaged, incomplete or holds no usable value. Good blocks come from exif_block in
 * either byte order, with or without the Exif prefix; patched() and cut() then spoil single bytes
 * or the length. All cases sit in one table and are judged by the returned number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "exif.hpp"
#include "exif_block.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::exif_block;
using testing::ExifEntry;

// Views the bytes as std::byte without copying them, so the vector has to outlive the call.
std::uint8_t orientation_of(const Bytes& bytes) { return exif_orientation(std::as_bytes(std::span(bytes))); }

// Takes the block by value, so the caller's block stays whole. The size must not exceed the
// block's, or resize would add zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The position must lie inside the block. Calls can be nested to change two bytes.
Bytes patched(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The members are tag, type, count and value. Type 2 is text, and its four bytes still fit in the
// value field, so no data is needed outside the entry.
constexpr ExifEntry MAKE{0x010F, 2, 4, 0x00414243};
constexpr ExifEntry WIDTH{0x0100, 4, 1, 640};

TEST(ExifOrientation, ReadsTheTagOrFallsBackToOne) {
    // The orientation is the second entry, which makes a reader step over another one first. Most
    // of the damaged blocks below start from this one.
    const Bytes rotated = exif_block({MAKE, {0x0112, 3, 1, 6}});
    struct Case {
        const char* name;
        Bytes block;
        std::uint8_t expected;
    };
    // The patched offsets are those of a block without prefix: byte order at 0, magic number at 2,
    // directory offset at 4, entry count at 8. Setting bytes 7 and 4 gives the offset 0xFF0000F8.
    // The second entry starts at 22 and its value at 30, so a cut at 31 leaves half of the value,
    // while a cut at 34 keeps the entry whole. The value 0x0106 would pass for 6 if just its low
    // byte were read.
    const std::vector<Case> cases = {
        {"little-endian", rotated, 6},
        {"big-endian", exif_block({MAKE, {0x0112, 3, 1, 8}}, false), 8},
        {"with the Exif prefix", exif_block({{0x0112, 3, 1, 2}}, true, std::string("Exif\0\0", 6)), 2},
        {"big-endian with the prefix", exif_block({WIDTH, {0x0112, 3, 1, 7}}, false, std::string("Exif\0\0", 6)), 7},
        {"first of the values", exif_block({{0x0112, 3, 1, 1}}), 1},
        {"last of the values", exif_block({{0x0112, 3, 1, 8}}), 8},
        {"after other tags", exif_block({MAKE, WIDTH, {0x011A, 5, 1, 60}, {0x0112, 3, 1, 3}}), 3},
        {"zero", exif_block({{0x0112, 3, 1, 0}}), 1},
        {"nine", exif_block({{0x0112, 3, 1, 9}}), 1},
        {"high byte set", exif_block({{0x0112, 3, 1, 0x0106}}), 1},
        {"a LONG", exif_block({{0x0112, 4, 1, 6}}), 1},
        {"count of two", exif_block({{0x0112, 3, 2, 6}}), 1},
        {"no orientation", exif_block({MAKE, WIDTH}), 1},
        {"no entries", exif_block({}), 1},
        {"empty", {}, 1},
        {"prefix alone", Bytes{'E', 'x', 'i', 'f', 0, 0}, 1},
        {"header alone", Bytes{'I', 'I', 42, 0}, 1},
        {"unknown byte order", patched(rotated, 0, 'X'), 1},
        {"mixed byte order", patched(patched(rotated, 0, 'M'), 1, 'M'), 1},
        {"wrong magic number", patched(rotated, 2, 43), 1},
        {"directory past the end", patched(rotated, 4, 200), 1},
        {"directory at the very end", patched(rotated, 4, static_cast<std::uint8_t>(rotated.size())), 1},
        {"directory offset near 4 GiB", patched(patched(rotated, 7, 0xFF), 4, 0xF8), 1},
        // Entries are read as far as the block goes.
        {"entry count past the end", patched(exif_block({MAKE, WIDTH}), 8, 200), 1},
        {"huge entry count", patched(patched(exif_block({MAKE, WIDTH}), 8, 0xFF), 9, 0xFF), 1},
        {"entry count past the end after the tag", patched(rotated, 8, 200), 6},
        // The orientation entry is the second: 8 header + 2 count + 12 first entry.
        {"cut inside the entry", cut(rotated, 8 + 2 + 12 + 9), 1},
        {"cut right after the entry", cut(rotated, 8 + 2 + 24), 6},
        {"prefix without the block's header", Bytes{'E', 'x', 'i', 'f', 0, 0, 'E', 'x', 'i', 'f', 0, 0}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(orientation_of(c.block), c.expected) << c.name;
}

}  // namespace
}  // namespace quantara
