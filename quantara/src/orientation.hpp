// Turning a picture from the layout it is stored in to the one it is meant to be seen in, as the
// EXIF orientation values (also TIFF's orientation tag) describe it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture.hpp"
#include "row_source.hpp"

namespace quantara {

// The orientations: how the stored picture is turned to be seen upright.
inline constexpr std::uint8_t ORIENT_AS_STORED = 1;
inline constexpr std::uint8_t ORIENT_MIRROR_LEFT_RIGHT = 2;
inline constexpr std::uint8_t ORIENT_ROTATE_180 = 3;
inline constexpr std::uint8_t ORIENT_MIRROR_TOP_BOTTOM = 4;
inline constexpr std::uint8_t ORIENT_TRANSPOSE = 5;   // mirrored across the top-left to bottom-right diagonal
inline constexpr std::uint8_t ORIENT_ROTATE_CW = 6;   // 90 degrees clockwise
inline constexpr std::uint8_t ORIENT_TRANSVERSE = 7;  // mirrored across the other diagonal
inline constexpr std::uint8_t ORIENT_ROTATE_CCW = 8;  // 90 degrees counter-clockwise

// Whether an orientation swaps width and height.
constexpr bool swaps_axes(std::uint8_t orientation) noexcept { return orientation >= 5 && orientation <= 8; }

// `picture` turned as `orientation` says, in the same layout; any value other than 2 to 8 leaves
// it as it is (sharing its samples). The result's own orientation is 1.
Picture apply_orientation(const Picture& picture, std::uint8_t orientation);

// The rows of another source mirrored left to right: a picture of orientation 2, upright, still
// read row by row. Rows are mirrored once each, however often they are asked for.
class MirroredRows final : public RowSource {
public:
    explicit MirroredRows(RowSource& source) noexcept
        : RowSource(source.width(), source.height(), source.layout()), source_(source) {}

    RowBlock rows(std::uint32_t y, std::uint32_t count) override;
    void finish() override { source_.finish(); }
    void use_columns(std::uint32_t x, std::uint32_t width) override {
        if (std::uint64_t{x} + width <= this->width()) source_.use_columns(this->width() - x - width, width);
    }

private:
    RowSource& source_;
    std::vector<std::byte> buffer_;  // MAX_BLOCK mirrored rows
    std::uint32_t first_ = 0;        // the first row held
    std::uint32_t held_ = 0;         // rows held from `first_`
};

}  // namespace quantara
