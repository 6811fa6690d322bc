// Reading a ".pix" file: the header checked against the file's length, the rows left in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "pix4_format.hpp"

namespace tolvane::tool {

// A picture as it lies in the file's bytes. Nothing is copied: the bytes must outlive the view.
struct Pix4View {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // `height` rows of `row_bytes()` each, top row first.
    std::span<const std::uint8_t> rows;

    std::size_t row_bytes() const noexcept { return static_cast<std::size_t>(quantara::pix4_row_bytes(width)); }
    bool empty() const noexcept { return width == 0 || height == 0; }

    std::span<const std::uint8_t> row(std::uint32_t y) const noexcept {
        return rows.subspan(std::size_t{y} * row_bytes(), row_bytes());
    }
    // The palette index of the pixel in column `x` of row `y`; both must lie inside the picture.
    std::uint8_t index(std::uint32_t x, std::uint32_t y) const noexcept {
        const std::uint8_t byte = row(y)[x / 2];
        return x % 2 == 0 ? static_cast<std::uint8_t>(byte >> 4) : static_cast<std::uint8_t>(byte & 0x0F);
    }
};

// Why a file is no ".pix" file, as a clause that follows "Not a valid .pix file '<path>': ".
struct Pix4Problem {
    std::string text;
};

// A picture, or the first problem that the bytes show.
using Pix4Reading = std::variant<Pix4View, Pix4Problem>;

// Checks, in this order, that the file holds the 8-byte header, that it begins with "PIX4" and
// that its length is exactly what the header's width and height call for. The file may describe
// an empty picture (a width or height of 0). The low nibble after a row's last pixel, for an odd
// width, is never read as a pixel, whatever it holds.
Pix4Reading read_pix4(std::span<const std::uint8_t> file);

// The palette indices that occur among the picture's pixels, one bit per index (bit i for index i).
std::uint16_t used_indices(const Pix4View& picture) noexcept;

}  // namespace tolvane::tool
