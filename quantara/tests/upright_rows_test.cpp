#include "upright_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orientation.hpp"
#include "picture_samples.hpp"
#include "whole_pictures.hpp"

namespace quantara {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::bytes_of;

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

// A decoder's rows: a picture in memory that may be read only from the top down, as a decoder's.
class TopDownRows final : public RowSource {
public:
    explicit TopDownRows(const Picture& picture) : RowSource(picture.width(), picture.height(), picture.layout()), rows_(picture) {}
    RowBlock rows(std::uint32_t y, std::uint32_t count) override {
        EXPECT_GE(y, last_) << "a row above the one read before";
        last_ = y;
        return rows_.rows(y, count);
    }
    void finish() override { finished = true; }
    bool finished = false;

private:
    testing::PictureRows rows_;
    std::uint32_t last_ = 0;
};

// The rows `source` gives, read in blocks as `requests` says, against `expected` (packed rows).
void expect_rows(RowSource& source, const Bytes& expected, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& requests,
                 const std::string& label) {
    const std::size_t row_bytes = source.row_bytes();
    for (const auto& [y, count] : requests) {
        const RowBlock block = source.rows(y, count);
        for (std::uint32_t k = 0; k < count; ++k) {
            ASSERT_EQ(0, std::memcmp(block.row(k), expected.data() + (y + k) * row_bytes, row_bytes)) << label << " row " << y + k;
        }
    }
}

// The pixels of a 3 × 2 picture named by letters, as rows from the top:  a b c / d e f.
TEST(UprightRows, EveryOrientationTurnsTheStoredPicture) {
    struct Case {
        std::uint8_t orientation;
        std::uint32_t width;
        const char* pixels;
    };
    const Case cases[] = {
        {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"},
        {5, 2, "adbecf"}, {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"},
    };
    for (const Layout layout : {GREY8, GREY_ALPHA8, RGB8, RGBA8, GREY16, RGB16, RGBA16, RGB_F32, RGBA_F32}) {
        const std::size_t pixel = layout.pixel_bytes();
        const Picture stored = numbered(3, 2, layout);
        const Bytes stored_bytes = bytes_of(stored);
        for (const Case& c : cases) {
            const std::string label = "orientation " + std::to_string(c.orientation) + ", " + std::to_string(pixel) + "-byte pixels";
            Bytes expected;
            for (const char* p = c.pixels; *p != '\0'; ++p) {
                const std::size_t at = static_cast<std::size_t>(*p - 'a') * pixel;
                expected.insert(expected.end(), stored_bytes.begin() + static_cast<long>(at),
                                stored_bytes.begin() + static_cast<long>(at + pixel));
            }
            EXPECT_EQ(bytes_of(testing::turn_whole(stored, c.orientation)), expected) << label;
            const Window whole{0, 0, c.width, 6 / c.width};
            UprightRows from_picture(stored, c.orientation, whole);
            expect_rows(from_picture, expected, {{0, static_cast<std::uint32_t>(whole.height)}}, label);
            TopDownRows decoder(stored);
            UprightRows from_decoder(decoder, c.orientation, whole);
            expect_rows(from_decoder, expected, {{0, 1}, {1, whole.height - 1}}, label + " from a decoder");
        }
    }
}

// Rectangles of pictures larger than a band, cut out of a larger picture (rows not packed), read in
// overlapping blocks as the resampler reads them: the rows are those of the picture turned whole,
// from a picture in memory at any band, and from a decoder read from the top down and finished.
TEST(UprightRows, RectanglesOfLargePicturesAreThoseOfThePictureTurnedWhole) {
    const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> plans = {
        {{0, 8}, {1, 8}, {5, 3}, {5, 8}, {12, 8}, {19, 1}, {20, 8}, {50, 8}},
        {{0, 1}, {3, 2}, {4, 8}, {4, 2}, {10, 8}, {17, 3}, {60, 1}},
    };
    for (const Layout layout : {GREY8, RGB8, RGBA16}) {
        const Picture stored = numbered(101, 75, layout).cut(3, 2, 90, 70);
        for (std::uint8_t turn = 1; turn <= 8; ++turn) {
            const Picture upright = testing::turn_whole(stored, turn);
            for (const Window area : {Window{0, 0, upright.width(), upright.height()}, Window{7, 3, 41, 61}}) {
                const Bytes expected = bytes_of(quantara::testing::copy_of(upright.cut(area)));
                const std::string label = "turn " + std::to_string(turn) + ", " + std::to_string(layout.pixel_bytes()) +
                                          "-byte pixels, area at " + std::to_string(area.x);
                for (const auto& plan : plans) {
                    for (const std::uint32_t band : {1u, 64u}) {
                        UprightRows rows(stored, turn, area, band);
                        expect_rows(rows, expected, plan, label + ", band " + std::to_string(band));
                    }
                    TopDownRows decoder(stored);
                    UprightRows rows(decoder, turn, area);
                    expect_rows(rows, expected, plan, label + " from a decoder");
                    rows.finish();
                    EXPECT_TRUE(decoder.finished) << label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quantara
