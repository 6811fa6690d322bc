// The stages on whole pictures in memory, as the tests call them: the conversion reads every
// picture through rows (UprightRows), and these give the same answers for a picture at hand. The
// turn of a whole picture is written here on its own, as the reference the rows are checked
// against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "attention.hpp"
#include "aspect.hpp"
#include "keying.hpp"
#include "orientation.hpp"
#include "picture.hpp"
#include "resample.hpp"
#include "rgba8.hpp"
#include "row_source.hpp"

namespace quantara::testing {

// The rows of a picture in memory, in any order.
class PictureRows final : public RowSource {
public:
    explicit PictureRows(const Picture& picture) noexcept
        : RowSource(picture.width(), picture.height(), picture.layout()), picture_(picture) {
        set_orientation(picture.orientation());
    }

    RowBlock rows(std::uint32_t y, std::uint32_t count) override {
        const std::byte* first = picture_.row<std::byte>(y);
        const std::size_t stride =
            count > 1 ? static_cast<std::size_t>(picture_.row<std::byte>(y + 1) - first) : row_bytes();
        return {first, stride};
    }
    void finish() override {}

private:
    const Picture& picture_;
};

inline Picture resample(const Picture& picture, std::uint32_t width, std::uint32_t height, ResampleFilter filter) {
    PictureRows rows(picture);
    return quantara::resample(rows, width, height, filter);
}

inline RgbaPicture scale_to_target(const Picture& picture, std::uint32_t width, std::uint32_t height, ResampleFilter filter) {
    PictureRows rows(picture);
    return quantara::scale_to_target(rows, width, height, filter);
}

inline void row_to_rgba8(const Picture& picture, std::uint32_t y, std::uint8_t* out) {
    quantara::row_to_rgba8(picture.row<std::byte>(y), picture.layout(), picture.width(), out);
}

inline WindowPosition attention_position(const Picture& picture, std::uint32_t window_w, std::uint32_t window_h) {
    PictureRows rows(picture);
    return quantara::attention_position(rows, window_w, window_h);
}

inline std::optional<ContentBox> find_content_box(const Picture& picture, KeyMode mode, std::uint8_t threshold) {
    PictureRows rows(picture);
    return quantara::find_content_box(rows, mode, threshold);
}

// An 8-bit RGBA picture as a Picture sharing nothing with it.
inline Picture as_picture(const RgbaPicture& rgba) {
    Picture picture = Picture::allocate(rgba.width, rgba.height, RGBA8);
    for (std::uint32_t y = 0; y < rgba.height && rgba.width > 0; ++y) {
        std::memcpy(picture.mutable_row<std::uint8_t>(y), rgba.pixels.data() + std::size_t{y} * rgba.width * 4,
                    std::size_t{rgba.width} * 4);
    }
    return picture;
}

inline std::optional<ContentBox> find_content_box(const RgbaPicture& picture, KeyMode mode, std::uint8_t threshold) {
    return find_content_box(as_picture(picture), mode, threshold);
}

// The rectangle that trimming keeps of `picture`.
inline Window content_rectangle(const Picture& picture, KeyMode mode, std::uint8_t threshold) {
    PictureRows rows(picture);
    return trim_to_content(rows, mode, threshold);
}

// `picture` cut to what trimming keeps (sharing its samples).
inline Picture trimmed(const Picture& picture, KeyMode mode, std::uint8_t threshold) {
    return picture.cut(content_rectangle(picture, mode, threshold));
}

// A copy with samples of its own, rows packed.
inline Picture copy_of(const Picture& picture) {
    Picture result = Picture::allocate(picture.width(), picture.height(), picture.layout());
    result.set_orientation(picture.orientation());
    const std::size_t row_bytes = picture.row_samples() * picture.layout().sample_bytes();
    for (std::uint32_t y = 0; y < picture.height() && row_bytes != 0; ++y) {
        std::memcpy(result.mutable_row<std::byte>(y), picture.row<std::byte>(y), row_bytes);
    }
    return result;
}

// `picture` turned as `orientation` says (any value other than 2 to 8 leaves it as it is), in the
// same layout, orientation 1: by the rule of each turn on its own, a pixel at a time.
inline Picture turn_whole(const Picture& picture, std::uint8_t orientation) {
    if (orientation < 2 || orientation > 8) {
        Picture same = picture;
        same.set_orientation(ORIENT_AS_STORED);
        return same;
    }
    const bool swap = orientation >= 5;
    const std::uint32_t w = picture.width();
    const std::uint32_t h = picture.height();
    Picture out = Picture::allocate(swap ? h : w, swap ? w : h, picture.layout());
    const std::size_t pixel = picture.layout().pixel_bytes();
    for (std::uint32_t y = 0; y < out.height(); ++y) {
        for (std::uint32_t x = 0; x < out.width(); ++x) {
            // The stored pixel shown at (x, y): mirrored across, down, or both, after the
            // diagonal for the turns that swap the axes.
            std::uint32_t sx = swap ? y : x;
            std::uint32_t sy = swap ? x : y;
            const bool flip_x = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
            const bool flip_y = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
            if (flip_x) sx = w - 1 - sx;
            if (flip_y) sy = h - 1 - sy;
            std::memcpy(out.mutable_row<std::byte>(y) + std::size_t{x} * pixel, picture.row<std::byte>(sy) + std::size_t{sx} * pixel,
                        pixel);
        }
    }
    return out;
}

}  // namespace quantara::testing
