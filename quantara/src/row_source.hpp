// Pictures read a few rows at a time from the top, for the stages that never need the whole
// picture at once: a decoder can hand its rows straight to the crop and the resampler.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture.hpp"

namespace quantara {

// Consecutive rows: row k of the block starts `k × stride` bytes after `first`.
struct RowBlock {
    const std::byte* first = nullptr;
    std::size_t stride = 0;

    const std::byte* row(std::size_t k) const noexcept { return first + k * stride; }
};

// A picture read as its stored rows, from the top, a few at a time.
class RowSource {
public:
    // The most rows one call of `rows` may ask for.
    static constexpr std::uint32_t MAX_BLOCK = 8;

    RowSource(std::uint32_t width, std::uint32_t height, Layout layout) noexcept
        : width_(width), height_(height), layout_(layout) {}
    virtual ~RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    Layout layout() const noexcept { return layout_; }
    std::size_t row_bytes() const noexcept { return static_cast<std::size_t>(width_) * layout_.pixel_bytes(); }
    // The orientation the file gives its picture (as Picture::orientation); the rows are always
    // the stored ones.
    std::uint8_t orientation() const noexcept { return orientation_; }
    void set_orientation(std::uint8_t orientation) noexcept { orientation_ = orientation; }

    // Rows y to y + count − 1 (1 <= count <= MAX_BLOCK, all inside the picture), valid until the
    // next call. A call never starts above the start of the call before it; rows passed over are
    // read and dropped. Throws DecodeError (and std::bad_alloc) as the decoder does.
    virtual RowBlock rows(std::uint32_t y, std::uint32_t count) = 0;

    // Reads what is left of the picture and of its file, checking it as a whole decode does.
    virtual void finish() = 0;

    // Tells the source, before its first row is asked for, that only columns x to x + width − 1
    // of its rows will be looked at: a decoder may then leave the others out (and their bytes
    // unspecified) where that costs less. The verdict on a damaged file stays the same.
    virtual void use_columns(std::uint32_t /*x*/, std::uint32_t /*width*/) {}

private:
    std::uint32_t width_;
    std::uint32_t height_;
    Layout layout_;
    std::uint8_t orientation_ = 1;
};

// A decoder's rows, decoded one after the other in file order into a small buffer. A decoder
// supplies `decode_row` (the next row of the file into `out`) and `finish_file`, and may pass
// over rows nobody reads more cheaply than by decoding them (`skip_rows`).
class DecodedRows : public RowSource {
public:
    using RowSource::RowSource;

    RowBlock rows(std::uint32_t y, std::uint32_t count) final {
        const std::size_t bytes = row_bytes();
        if (buffer_.empty()) buffer_.resize((MAX_BLOCK + 1) * bytes);
        // Rows already held from y on move to the front; rows before y are dropped.
        const std::uint32_t held_end = first_ + held_;
        if (y < held_end) {
            const std::uint32_t keep = held_end - y;
            if (y != first_) std::memmove(buffer_.data(), buffer_.data() + (y - first_) * bytes, keep * bytes);
            held_ = keep;
        } else {
            held_ = 0;
        }
        first_ = y;
        // Rows before y that were never decoded are passed over.
        if (next_ < y) {
            skip_rows(y - next_);
            next_ = y;
        }
        while (held_ < count) {
            decode_row(buffer_.data() + held_ * bytes);
            ++next_;
            ++held_;
        }
        return {buffer_.data(), bytes};
    }

    void finish() final {
        if (next_ < height()) {
            skip_rows(height() - next_);
            next_ = height();
        }
        held_ = 0;
        finish_file();
    }

protected:
    virtual void decode_row(std::byte* out) = 0;
    virtual void finish_file() = 0;
    // Passes over the next `count` rows, checking them as decoding them would. By default they
    // are decoded into a spare row and dropped.
    virtual void skip_rows(std::uint32_t count) {
        if (buffer_.empty()) buffer_.resize((MAX_BLOCK + 1) * row_bytes());
        std::byte* spare = buffer_.data() + MAX_BLOCK * row_bytes();
        for (std::uint32_t k = 0; k < count; ++k) decode_row(spare);
    }

private:
    std::vector<std::byte> buffer_;  // MAX_BLOCK rows and one spare
    std::uint32_t first_ = 0;        // the first row held
    std::uint32_t held_ = 0;         // rows held from `first_`
    std::uint32_t next_ = 0;         // the next row of the file
};

}  // namespace quantara
