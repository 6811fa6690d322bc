#include "orientation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "picture_samples.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture whose bytes follow a pattern that makes every pixel of a small picture different.
Picture numbered(std::uint32_t width, std::uint32_t height, Layout layout) {
    Picture picture = Picture::allocate(width, height, layout);
    const std::size_t pixel = layout.pixel_bytes();
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        for (std::size_t b = 0; b < std::size_t{width} * pixel; ++b) {
            row[b] = static_cast<std::uint8_t>((y * width * pixel + b) * 37 + 11 + y);
        }
    }
    return picture;
}

using testing::bytes_of;

// The pixels of a 3 × 2 picture named by letters, as rows from the top:  a b c / d e f.
TEST(ApplyOrientation, EveryOrientationTurnsTheStoredPicture) {
    struct Case {
        std::uint8_t orientation;
        std::uint32_t width;
        const char* pixels;
    };
    const Case cases[] = {
        {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"},
        {5, 2, "adbecf"}, {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"},
        {0, 3, "abcdef"}, {9, 3, "abcdef"},
    };
    for (const Layout layout : {GREY8, GREY_ALPHA8, RGB8, RGBA8, GREY16, RGB16, RGBA16, RGB_F32, RGBA_F32}) {
        const std::size_t pixel = layout.pixel_bytes();
        const Picture stored = numbered(3, 2, layout);
        const Bytes stored_bytes = bytes_of(stored);
        for (const Case& c : cases) {
            Picture turned_input = stored;
            turned_input.set_orientation(c.orientation);
            const Picture turned = apply_orientation(turned_input, c.orientation);
            const std::string label = "orientation " + std::to_string(c.orientation) + ", " + std::to_string(pixel) + "-byte pixels";
            EXPECT_EQ(turned.width(), c.width) << label;
            EXPECT_EQ(turned.height(), 6 / c.width) << label;
            EXPECT_EQ(turned.layout(), layout) << label;
            EXPECT_EQ(turned.orientation(), 1) << label;
            Bytes expected;
            for (const char* p = c.pixels; *p != '\0'; ++p) {
                const std::size_t at = static_cast<std::size_t>(*p - 'a') * pixel;
                expected.insert(expected.end(), stored_bytes.begin() + static_cast<long>(at),
                                stored_bytes.begin() + static_cast<long>(at + pixel));
            }
            EXPECT_EQ(bytes_of(turned), expected) << label;
        }
    }
}

// Pictures larger than the blocks the transposes work in, and cut out of a larger picture (rows
// not packed): turns that undo each other or make up another give the same as that one.
TEST(ApplyOrientation, TurnsComposeOnLargePictures) {
    struct Composition {
        std::uint8_t first;
        std::uint8_t second;
        std::uint8_t same_as;  // 1: the stored picture
    };
    const Composition compositions[] = {
        {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}, {7, 7, 1}, {6, 8, 1}, {8, 6, 1},
        {6, 6, 3}, {8, 8, 3}, {2, 4, 3}, {6, 2, 5}, {8, 2, 7}, {5, 3, 7}, {2, 6, 7},
    };
    for (const Layout layout : {GREY8, RGB8, RGBA16}) {
        const Picture large = numbered(101, 75, layout);
        const Picture stored = large.cut(3, 2, 70, 65);
        for (const Composition& c : compositions) {
            const Picture twice = apply_orientation(apply_orientation(stored, c.first), c.second);
            const Picture once = apply_orientation(stored, c.same_as);
            const std::string label = std::to_string(c.first) + " then " + std::to_string(c.second);
            EXPECT_EQ(twice.width(), once.width()) << label;
            EXPECT_EQ(twice.height(), once.height()) << label;
            EXPECT_EQ(bytes_of(twice), bytes_of(once)) << label;
        }
    }
}

// Row by row, orientation 2 gives the rows of the whole picture turned, however the rows are
// asked for.
TEST(MirroredRows, GivesTheMirroredPictureRowByRow) {
    const Picture stored = numbered(37, 20, RGB16);
    const Bytes expected = bytes_of(apply_orientation(stored, 2));
    const std::size_t row_bytes = std::size_t{37} * RGB16.pixel_bytes();
    struct Request {
        std::uint32_t y;
        std::uint32_t count;
    };
    const std::vector<std::vector<Request>> plans = {
        {{0, 8}, {1, 8}, {5, 3}, {5, 8}, {12, 8}, {19, 1}},
        {{0, 1}, {3, 2}, {4, 8}, {4, 2}, {10, 8}, {17, 3}},
    };
    for (const auto& plan : plans) {
        PictureRows rows(stored);
        MirroredRows mirrored(rows);
        for (const Request& r : plan) {
            const RowBlock block = mirrored.rows(r.y, r.count);
            for (std::uint32_t k = 0; k < r.count; ++k) {
                EXPECT_EQ(0, std::memcmp(block.row(k), expected.data() + (r.y + k) * row_bytes, row_bytes)) << r.y << "+" << k;
            }
        }
    }
}

}  // namespace
}  // namespace quantara
