// Resampling a picture read row by row from a decoder gives the samples of resampling the whole
// picture, in every layout and for every shape, and reads the rows once, from the top.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "aspect.hpp"
#include "picture.hpp"
#include "resample.hpp"
#include "whole_pictures.hpp"
#include "row_source.hpp"
#include "upright_rows.hpp"

namespace quantara {
namespace {

Picture pattern(std::uint32_t width, std::uint32_t height, Layout layout) {
    Picture picture = Picture::allocate(width, height, layout);
    std::uint32_t state = width * 31 + height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < picture.row_samples(); ++i) {
            state = state * 1103515245u + 12345u;
            const std::uint32_t v = (state >> 16) % 256 / 2 + static_cast<std::uint32_t>(i % 64 + (y % 9) * 8);
            switch (layout.type) {
                case SampleType::U8: picture.mutable_row<std::uint8_t>(y)[i] = static_cast<std::uint8_t>(v % 256); break;
                case SampleType::U16: picture.mutable_row<std::uint16_t>(y)[i] = static_cast<std::uint16_t>(v * 251); break;
                case SampleType::F32: picture.mutable_row<float>(y)[i] = static_cast<float>(v) / 200.0f - 0.1f; break;
            }
        }
    }
    return picture;
}

// A decoder that hands out the rows of a picture in memory, one at a time, and fails the test
// when a row is asked for twice or out of order.
class FakeDecoder final : public DecodedRows {
public:
    explicit FakeDecoder(const Picture& picture)
        : DecodedRows(picture.width(), picture.height(), picture.layout()), picture_(picture) {}

    std::uint32_t decoded() const { return next_; }
    bool finished() const { return finished_; }

private:
    void decode_row(std::byte* out) override {
        ASSERT_LT(next_, picture_.height());
        ASSERT_FALSE(finished_);
        std::memcpy(out, picture_.row<std::byte>(next_), row_bytes());
        ++next_;
    }
    void finish_file() override {
        EXPECT_EQ(next_, picture_.height());
        finished_ = true;
    }

    const Picture& picture_;
    std::uint32_t next_ = 0;
    bool finished_ = false;
};

bool same_samples(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height() || !(a.layout() == b.layout())) return false;
    const std::size_t bytes = a.row_samples() * a.layout().sample_bytes();
    for (std::uint32_t y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row<std::byte>(y), b.row<std::byte>(y), bytes) != 0) return false;
    }
    return true;
}

constexpr Layout LAYOUTS[] = {GREY8, GREY_ALPHA8, RGB8, RGBA8, GREY16, RGB16, RGBA16, RGB_F32, RGBA_F32};

struct Shape {
    std::uint32_t src_w, src_h, dst_w, dst_h;
};

// Shrinking and enlarging on each axis, equal sizes, one-pixel pictures, and steps that leave
// the last source rows unused.
constexpr Shape SHAPES[] = {
    {200, 90, 20, 9},  {90, 200, 9, 20}, {13, 11, 40, 37}, {40, 37, 40, 37}, {1, 1, 5, 3},  {5, 3, 1, 1},
    {64, 64, 64, 7},   {7, 64, 7, 200},  {300, 17, 17, 300}, {121, 203, 3, 2}, {16, 100, 16, 99},
};

TEST(RowSource, ResamplingRowsEqualsResamplingTheWholePicture) {
    for (const Layout layout : LAYOUTS) {
        for (const Shape& s : SHAPES) {
            const Picture source = pattern(s.src_w, s.src_h, layout);
            for (const ResampleFilter filter : {ResampleFilter::Lanczos3, ResampleFilter::Nearest}) {
                const std::string label = std::to_string(layout.channels) + "x" + std::to_string(layout.sample_bytes()) +
                                          " " + std::to_string(s.src_w) + "x" + std::to_string(s.src_h) + " -> " +
                                          std::to_string(s.dst_w) + "x" + std::to_string(s.dst_h);
                const Picture whole = testing::resample(source, s.dst_w, s.dst_h, filter);
                FakeDecoder decoder(source);
                const Picture streamed = resample(decoder, s.dst_w, s.dst_h, filter);
                EXPECT_TRUE(same_samples(streamed, whole)) << label;
                decoder.finish();
                EXPECT_TRUE(decoder.finished()) << label;
            }
        }
    }
}

TEST(RowSource, ScalingAWindowOfTheRowsEqualsCuttingTheWholePicture) {
    const Picture source = pattern(150, 97, RGB8);
    for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{320, 144}, {10, 30}, {150, 97}, {3, 1}}) {
        FakeDecoder decoder(source);
        const Window crop = crop_to_aspect(source.width(), source.height(), w, h);
        UprightRows window(decoder, ORIENT_AS_STORED, crop);
        const RgbaPicture streamed = scale_to_target(window, w, h, ResampleFilter::Lanczos3);
        const RgbaPicture whole = testing::scale_to_target(source.cut(crop), w, h, ResampleFilter::Lanczos3);
        EXPECT_EQ(streamed.width, whole.width);
        EXPECT_EQ(streamed.height, whole.height);
        EXPECT_TRUE(streamed.pixels == whole.pixels) << w << "x" << h;
        // Rows below the crop are read only when the source is finished.
        EXPECT_LE(decoder.decoded(), crop.y + crop.height) << w << "x" << h;
        decoder.finish();
    }
}

TEST(RowSource, DecodedRowsKeepsRowsAskedForAgainAndDropsSkippedOnes) {
    const Picture source = pattern(9, 30, GREY8);
    FakeDecoder decoder(source);
    auto row_value = [&](std::uint32_t y, std::uint32_t count, std::uint32_t k) {
        return std::to_integer<int>(decoder.rows(y, count).row(k)[0]);
    };
    const auto expected = [&](std::uint32_t y) { return int{source.row<std::uint8_t>(y)[0]}; };
    EXPECT_EQ(row_value(0, 8, 7), expected(7));
    EXPECT_EQ(row_value(3, 8, 0), expected(3));  // rows 3 to 7 kept, 8 to 10 decoded
    EXPECT_EQ(row_value(3, 8, 7), expected(10));
    EXPECT_EQ(decoder.decoded(), 11u);
    EXPECT_EQ(row_value(10, 1, 0), expected(10));  // asked for again: not decoded again
    EXPECT_EQ(decoder.decoded(), 11u);
    EXPECT_EQ(row_value(25, 2, 1), expected(26));  // rows 11 to 24 decoded and dropped
    EXPECT_EQ(decoder.decoded(), 27u);
    decoder.finish();
    EXPECT_TRUE(decoder.finished());
}

}  // namespace
}  // namespace quantara
