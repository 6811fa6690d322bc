#include "orientation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quantara {
namespace {

// One pixel of P bytes, copied as a unit.
template <std::size_t P>
struct PixelBytes {
    std::byte b[P];
};

// Bytes from one row of `picture` to the next (any value for a single row).
std::ptrdiff_t row_step(const Picture& picture) noexcept {
    if (picture.height() < 2) return 0;
    return picture.row<std::byte>(1) - picture.row<std::byte>(0);
}

// The orientations that keep rows as rows: output (x, y) is input (x or W−1−x, y or H−1−y).
template <std::size_t P>
void flip(const Picture& in, Picture& out, bool flip_x, bool flip_y) {
    using Pixel = PixelBytes<P>;
    const std::uint32_t width = in.width();
    const std::uint32_t height = in.height();
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const Pixel*>(in.row<std::byte>(flip_y ? height - 1 - y : y));
        auto* target = reinterpret_cast<Pixel*>(out.mutable_row<std::byte>(y));
        if (flip_x) {
            for (std::uint32_t x = 0; x < width; ++x) target[x] = source[width - 1 - x];
        } else {
            std::memcpy(target, source, std::size_t{width} * P);
        }
    }
}

// The orientations that turn rows into columns: output (x, y) is input (y or W−1−y, x or H−1−x).
// Done a square block at a time, so that the rows read and the rows written both stay in the
// cache.
template <std::size_t P>
void transpose(const Picture& in, Picture& out, bool flip_x, bool flip_y) {
    using Pixel = PixelBytes<P>;
    constexpr std::uint32_t BLOCK = 32;
    const std::uint32_t out_width = out.width();    // the input's height
    const std::uint32_t out_height = out.height();  // the input's width
    const std::ptrdiff_t step = row_step(in);
    // Input row iy for output column x, and its step as x grows.
    const std::ptrdiff_t column_step = flip_y ? -step : step;
    for (std::uint32_t top = 0; top < out_height; top += BLOCK) {
        const std::uint32_t bottom = std::min(out_height, top + BLOCK);
        for (std::uint32_t left = 0; left < out_width; left += BLOCK) {
            const std::uint32_t right = std::min(out_width, left + BLOCK);
            const std::byte* first_row = in.row<std::byte>(flip_y ? out_width - 1 - left : left);
            for (std::uint32_t y = top; y < bottom; ++y) {
                const std::uint32_t ix = flip_x ? out_height - 1 - y : y;
                const std::byte* source = first_row + std::size_t{ix} * P;
                auto* target = reinterpret_cast<Pixel*>(out.mutable_row<std::byte>(y));
                for (std::uint32_t x = left; x < right; ++x) {
                    std::memcpy(&target[x], source, P);
                    source += column_step;
                }
            }
        }
    }
}

template <std::size_t P>
void orient(const Picture& in, Picture& out, std::uint8_t orientation) {
    switch (orientation) {
        case ORIENT_MIRROR_LEFT_RIGHT: flip<P>(in, out, true, false); break;
        case ORIENT_ROTATE_180: flip<P>(in, out, true, true); break;
        case ORIENT_MIRROR_TOP_BOTTOM: flip<P>(in, out, false, true); break;
        case ORIENT_TRANSPOSE: transpose<P>(in, out, false, false); break;
        case ORIENT_ROTATE_CW: transpose<P>(in, out, false, true); break;
        case ORIENT_TRANSVERSE: transpose<P>(in, out, true, true); break;
        case ORIENT_ROTATE_CCW: transpose<P>(in, out, true, false); break;
        default: break;
    }
}

}  // namespace

Picture apply_orientation(const Picture& picture, std::uint8_t orientation) {
    if (orientation < 2 || orientation > 8) {
        Picture same = picture;
        same.set_orientation(ORIENT_AS_STORED);
        return same;
    }
    const bool swap = swaps_axes(orientation);
    Picture out = Picture::allocate(swap ? picture.height() : picture.width(), swap ? picture.width() : picture.height(),
                                    picture.layout());
    if (picture.empty()) return out;
    switch (picture.layout().pixel_bytes()) {
        case 1: orient<1>(picture, out, orientation); break;
        case 2: orient<2>(picture, out, orientation); break;
        case 3: orient<3>(picture, out, orientation); break;
        case 4: orient<4>(picture, out, orientation); break;
        case 6: orient<6>(picture, out, orientation); break;
        case 8: orient<8>(picture, out, orientation); break;
        case 12: orient<12>(picture, out, orientation); break;
        default: orient<16>(picture, out, orientation); break;
    }
    return out;
}

RowBlock MirroredRows::rows(std::uint32_t y, std::uint32_t count) {
    const std::size_t bytes = row_bytes();
    const std::size_t pixel = layout().pixel_bytes();
    if (buffer_.empty()) buffer_.resize(MAX_BLOCK * bytes);
    // Rows already mirrored from y on move to the front; rows before y are dropped.
    const std::uint32_t held_end = first_ + held_;
    std::uint32_t kept = 0;
    if (y >= first_ && y < held_end) {
        kept = std::min(held_end - y, count);
        if (y != first_) std::memmove(buffer_.data(), buffer_.data() + (y - first_) * bytes, kept * bytes);
    }
    first_ = y;
    held_ = count;
    if (kept < count) {
        const RowBlock block = source_.rows(y + kept, count - kept);
        for (std::uint32_t k = 0; k < count - kept; ++k) {
            const std::byte* row = block.row(k);
            std::byte* out = buffer_.data() + (kept + k) * bytes;
            for (std::uint32_t x = 0; x < width(); ++x) {
                std::memcpy(out + std::size_t{x} * pixel, row + std::size_t{width() - 1 - x} * pixel, pixel);
            }
        }
    }
    return {buffer_.data(), bytes};
}

}  // namespace quantara
