/*
 * Finds the content of a picture before scaling and marks see-through pixels after it. For
 * trimming, rows are pulled one at a time from the source, converted to RGBA and fed to a scanner
 * that widens a box; the box then gains a margin and becomes a window. The mask is a separate pass
 * over the finished picture, using the related pixel test from the header.
 */
#include "keying.hpp"

#include <algorithm>

#include "rgba8.hpp"

namespace quantara {
namespace {

// Collects the content box one row of RGBA bytes at a time.
class BoxScan {
public:
    // The box starts inside out, minimums at the picture's size and maximums at 0, so the first
    // row with content sets all four edges through min and max.
    BoxScan(std::uint32_t width, std::uint32_t height, KeyMode mode, std::uint8_t threshold)
        : width_(width), mode_(mode), threshold_(threshold), box_{width, 0, height, 0} {}

    void add_row(std::uint32_t y, const std::uint8_t* rgba) {
        // The first content pixel from the left and the last one from the right settle the row;
        // the pixels between them cannot move the box.
        std::uint32_t first = 0;
        while (first < width_ && !content(rgba, first)) ++first;
        if (first == width_) return;
        // This scan needs no check against 0: it stops at `first` at the latest, which is known to
        // be content.
        std::uint32_t last = width_ - 1;
        while (last > first && !content(rgba, last)) --last;
        box_.min_x = std::min(box_.min_x, first);
        box_.max_x = std::max(box_.max_x, last);
        box_.min_y = std::min(box_.min_y, y);
        box_.max_y = std::max(box_.max_y, y);
    }

    std::optional<ContentBox> result() const {
        // Without content min_x is still the width, above max_x at 0. That relies on a width of at
        // least 1, which find_content_box checks before scanning.
        if (box_.max_x < box_.min_x || box_.max_y < box_.min_y) return std::nullopt;
        return box_;
    }

private:
    bool content(const std::uint8_t* rgba, std::uint32_t x) const {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
        return is_content_pixel(p[0], p[1], p[2], p[3], mode_, threshold_);
    }

    std::uint32_t width_;
    KeyMode mode_;
    std::uint8_t threshold_;
    ContentBox box_;
};

}  // namespace

std::optional<ContentBox> find_content_box(RowSource& rows, KeyMode mode, std::uint8_t threshold) {
    if (rows.width() == 0 || rows.height() == 0) return std::nullopt;
    BoxScan scan(rows.width(), rows.height(), mode, threshold);
    // One row's buffer is reused for the whole scan, so memory grows with the width and not the
    // height.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rows.width()) * 4);
    for (std::uint32_t y = 0; y < rows.height(); ++y) {
        row_to_rgba8(rows.rows(y, 1).first, rows.layout(), rows.width(), rgba.data());
        scan.add_row(y, rgba.data());
    }
    return scan.result();
}

Window trim_rectangle(const ContentBox& box, std::uint32_t width, std::uint32_t height) noexcept {
    // Whole-number division: content from 100 to 299 has a span of 199 and a margin of 3. In a
    // picture 1000 wide the window then starts at 97, ends before 303 and is 206 wide.
    const std::uint32_t mx = std::max<std::uint32_t>((box.max_x - box.min_x) / 50, 1);
    const std::uint32_t my = std::max<std::uint32_t>((box.max_y - box.min_y) / 50, 1);
    // Compared before subtracting, since an unsigned difference below 0 would wrap instead of
    // stopping at the edge.
    const std::uint32_t x0 = box.min_x < mx ? 0 : box.min_x - mx;
    const std::uint32_t y0 = box.min_y < my ? 0 : box.min_y - my;
    // In 64 bits: max + margin + 1 may pass 2^32 - 1 before the clip.
    const auto x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{box.max_x} + mx + 1, width));
    const auto y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{box.max_y} + my + 1, height));
    return {x0, y0, x1 - x0, y1 - y0};
}

Window trim_to_content(RowSource& rows, KeyMode mode, std::uint8_t threshold) {
    const auto box = find_content_box(rows, mode, threshold);
    if (!box) return {0, 0, rows.width(), rows.height()};
    return trim_rectangle(*box, rows.width(), rows.height());
}

KeyMask compute_key_mask(const RgbaPicture& picture, KeyMode mode, std::uint8_t threshold) {
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    KeyMask mask(count, 0);
    // Under None even pixels with alpha 0 stay opaque.
    if (mode == KeyMode::None) return mask;
    const std::uint8_t* p = picture.pixels.data();
    for (std::size_t n = 0; n < count; ++n, p += 4) {
        mask[n] = is_key_transparent(p[0], p[1], p[2], p[3], mode, threshold) ? 1 : 0;
    }
    return mask;
}

}  // namespace quantara
