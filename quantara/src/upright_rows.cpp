#include "upright_rows.hpp"

#include <algorithm>
#include <cstring>

#include "orientation.hpp"

namespace quantara {
namespace {

// Copies `count` pixels of `Bytes` bytes, `step` bytes apart from `from`, `to_step` apart to `to`.
template <std::size_t Bytes>
void gather_pixels(const std::byte* from, std::ptrdiff_t step, std::byte* to, std::size_t to_step, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k, from += step, to += to_step) std::memcpy(to, from, Bytes);
}

void gather_pixels(std::size_t pixel, const std::byte* from, std::ptrdiff_t step, std::byte* to, std::size_t to_step,
                   std::uint32_t count) {
    switch (pixel) {
        case 1: gather_pixels<1>(from, step, to, to_step, count); break;
        case 2: gather_pixels<2>(from, step, to, to_step, count); break;
        case 3: gather_pixels<3>(from, step, to, to_step, count); break;
        case 4: gather_pixels<4>(from, step, to, to_step, count); break;
        case 6: gather_pixels<6>(from, step, to, to_step, count); break;
        case 8: gather_pixels<8>(from, step, to, to_step, count); break;
        case 12: gather_pixels<12>(from, step, to, to_step, count); break;
        default: gather_pixels<16>(from, step, to, to_step, count); break;
    }
}

}  // namespace

UprightRows::UprightRows(const Picture& stored, std::uint8_t turn, Window area, std::uint32_t band)
    : RowSource(area.width, area.height, stored.layout()), stored_(stored), turn_(turn), area_(area), band_rows_(band) {}

UprightRows::UprightRows(RowSource& decoder, std::uint8_t turn, Window area)
    : RowSource(area.width, area.height, decoder.layout()), decoder_(&decoder), turn_(turn), area_(area), band_rows_(1) {
    const Window rectangle = stored_window(area, turn, decoder.width(), decoder.height());
    decoder.use_columns(rectangle.x, rectangle.width);
    if (keeps_row_order(turn)) return;
    // The other turns need rows from the bottom first or columns as rows: the stored rectangle is
    // read and kept, and turned from memory.
    stored_ = Picture::allocate(rectangle.width, rectangle.height, decoder.layout());
    const std::size_t pixel = decoder.layout().pixel_bytes();
    for (std::uint32_t y = 0; y < rectangle.height && rectangle.width > 0; ++y) {
        const RowBlock block = decoder.rows(rectangle.y + y, 1);
        std::memcpy(stored_.mutable_row<std::byte>(y), block.first + std::size_t{rectangle.x} * pixel,
                    std::size_t{rectangle.width} * pixel);
    }
    area_ = {0, 0, area.width, area.height};
    band_rows_ = 64;
}

RowBlock UprightRows::rows(std::uint32_t y, std::uint32_t count) {
    const std::size_t pixel = layout().pixel_bytes();
    const bool streams = decoder_ != nullptr && keeps_row_order(turn_);
    if (turn_ == ORIENT_AS_STORED) {
        if (streams) {
            const RowBlock block = decoder_->rows(area_.y + y, count);
            return {block.first + std::size_t{area_.x} * pixel, block.stride};
        }
        const std::byte* first = stored_.row<std::byte>(area_.y + y);
        const std::size_t stride =
            count > 1 ? static_cast<std::size_t>(stored_.row<std::byte>(area_.y + y + 1) - first) : row_bytes();
        return {first + std::size_t{area_.x} * pixel, stride};
    }
    const std::size_t stride = row_bytes();
    if (y >= first_ && y + count <= first_ + held_) return {band_.data() + std::size_t{y - first_} * stride, stride};
    // A new band from y: the rows already held from y on move to the front, the others are gathered.
    const std::uint32_t held_end = first_ + held_;
    const std::uint32_t kept = y >= first_ && y < held_end ? held_end - y : 0;
    if (kept > 0 && y != first_) std::memmove(band_.data(), band_.data() + std::size_t{y - first_} * stride, kept * stride);
    const std::uint32_t want = std::min(std::max(band_rows_, count), height() - y);
    if (band_.size() < std::size_t{want} * stride) band_.resize(std::size_t{want} * stride);
    first_ = y;
    held_ = kept;
    gather(y + kept, want - kept, band_.data() + kept * stride);
    held_ = want;
    return {band_.data(), stride};
}

void UprightRows::finish() {
    if (decoder_ != nullptr) decoder_->finish();
}

// Upright rows first to first + count − 1 of the area into `to`, a row's bytes apart. Along an
// upright row or down an upright column the stored pixels lie a fixed distance apart; a band of
// several rows of a turn that swaps the axes is filled in the order that reads the stored picture
// along its rows.
void UprightRows::gather(std::uint32_t first, std::uint32_t count, std::byte* to) {
    const std::size_t pixel = layout().pixel_bytes();
    const std::size_t stride = row_bytes();
    const bool streams = decoder_ != nullptr && keeps_row_order(turn_);
    const std::uint32_t width = streams ? decoder_->width() : stored_.width();
    const std::uint32_t height = streams ? decoder_->height() : stored_.height();
    // The decoder's rows of the band, when they come from one: upright row v is stored row
    // area.y + v.
    const RowBlock block = streams ? decoder_->rows(area_.y + first, count) : RowBlock{};
    const auto address = [&](std::uint32_t u, std::uint32_t v) {
        const auto [sx, sy] = stored_pixel(area_.x + u, area_.y + v, turn_, width, height);
        const std::byte* row = streams ? block.row(sy - (area_.y + first)) : stored_.row<std::byte>(sy);
        return row + std::size_t{sx} * pixel;
    };
    if (swaps_axes(turn_) && count > 1) {
        for (std::uint32_t u = 0; u < this->width(); ++u) {
            const std::byte* from = address(u, first);
            gather_pixels(pixel, from, address(u, first + 1) - from, to + std::size_t{u} * pixel, stride, count);
        }
        return;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::byte* from = address(0, first + k);
        const std::ptrdiff_t step = this->width() > 1 ? address(1, first + k) - from : 0;
        gather_pixels(pixel, from, step, to + std::size_t{k} * stride, pixel, this->width());
    }
}

}  // namespace quantara
