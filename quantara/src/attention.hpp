// Content-aware placement of a crop window: where a window of a given size should stand in a
// picture so that it holds what draws the eye.
//
// How it decides:
//  1. The picture is reduced to a working grid of at most ATTENTION_GRID cells on its long side,
//     each cell a square block of picture pixels. Only a few rows of each block are read (all of
//     them when a block is at most 4 rows high, two pairs of neighbouring rows up to 16 rows, the
//     middle pair above), so a large picture costs a small fraction of one pass over its samples.
//  2. Each cell gets an interest, a whole number: three times the edge around it (the luma
//     gradient of the grid, which finds outlines), the fine detail inside its block (mean
//     difference in luma between neighbouring pixels, across and down), its chroma squared over 255 (the
//     spread of R, G and B of its mean colour, squared so that only strong colour counts much) and
//     eight times a skin-tone score (how near its mean colour lies to the skin tones in the Cb/Cr plane).
//     Colours are taken over black by their alpha and the interest is scaled by the mean alpha, so
//     fully transparent areas count nothing. The median interest of all cells is then taken off
//     every cell (none going below 0): what fills most of the picture, such as a sky or a textured
//     ground, does not draw the window. Each cell then takes the largest interest of itself and
//     its eight neighbours, so that a subject keeps a cell of room around it.
//  3. Every window position is scored by the interest it covers, each cell counting by the number
//     of its pixels inside the window (exact sums in 64-bit integers), plus the interest inside
//     the inner window (the window less 1/ATTENTION_MARGIN of its side at each end, along each axis
//     on which it moves), so what stands at the window's edge counts half of what stands inside:
//     the window takes a subject in whole rather than cutting it at an edge. Along an axis with
//     more than ATTENTION_STEPS positions, that many evenly spread positions are tried, plus the
//     centred one.
//  4. Moving away from the centred position (W - w) / 2, (H - h) / 2 costs: a move across the
//     picture's whole width or height costs ATTENTION_PULL_NUMERATOR / ATTENTION_PULL_DENOMINATOR
//     of the best score, shorter moves in proportion. The position whose score less its cost is
//     highest wins; of equals, the one nearest the centred position, then the first (smaller y,
//     then smaller x). A plain picture keeps the centre crop exactly; where the interest is spread
//     evenly (a landscape, a pattern) the small gains of a move do not pay for it and the window
//     stays near the centre; a subject whose interest is concentrated (a face: skin and detail
//     together) pays for the move and the window goes to hold it, however far, with no threshold
//     to cross first. The cost is relative to the picture's size and to the best score, so the
//     same picture read at a reduced size gives the same position, scaled.
// Integers throughout: the result is the same on every machine.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include "picture.hpp"
#include "row_source.hpp"

namespace quantara {

inline constexpr std::uint32_t ATTENTION_GRID = 160;
inline constexpr std::uint32_t ATTENTION_STEPS = 512;
inline constexpr std::uint32_t ATTENTION_MARGIN = 4;
inline constexpr std::uint64_t ATTENTION_PULL_NUMERATOR = 3;
inline constexpr std::uint64_t ATTENTION_PULL_DENOMINATOR = 4;

// Where a window's top left corner stands in the picture it is placed in.
struct WindowPosition {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// The measuring half of attention_position, fed a row at a time: a width × height picture's
// working grid (step 1 above), from the rows it reads, handed over in increasing order; then
// where a window stands in it (steps 2 to 4).
class AttentionGrid {
public:
    AttentionGrid(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    // Whether the grid reads row y; the others are never asked for.
    bool reads(std::uint32_t y) const noexcept { return y < role_.size() && role_[y] != NOT_READ; }
    // Row y (one that the grid reads, after those before it), in `layout`.
    void add_row(std::uint32_t y, const std::byte* row, Layout layout);
    // Where a window_w × window_h window stands once every row read has been added; as
    // attention_position.
    WindowPosition place(std::uint32_t window_w, std::uint32_t window_h) const;

    // Sums over the pixels read in one cell of the grid.
    struct CellSums {
        std::uint64_t red = 0;    // R × A
        std::uint64_t green = 0;  // G × A
        std::uint64_t blue = 0;   // B × A
        std::uint64_t alpha = 0;
        std::uint64_t luma = 0;  // luma over black, 0..65280
        std::uint64_t pixels = 0;
        std::uint64_t detail = 0;  // differences of luma between neighbouring pixels read
        std::uint64_t pairs = 0;
    };
    // Cells of `cell` × `cell` picture pixels (smaller at the right and bottom edges), row by row.
    struct Cells {
        std::uint32_t cell = 1;
        std::uint32_t columns = 0;
        std::uint32_t rows = 0;
        std::vector<CellSums> sums;
    };

private:
    void add_row(std::uint32_t y, const std::uint8_t* rgba);  // the row as 8-bit RGBA

    enum Role : std::uint8_t { NOT_READ, READ, READ_BELOW };  // READ_BELOW: right below the row read before
    std::uint32_t width_;
    std::uint32_t height_;
    Cells cells_;
    std::vector<std::uint8_t> role_;  // per row
    std::vector<std::uint8_t> rgba_;
    std::vector<std::uint32_t> luma_;
    std::vector<std::uint32_t> above_;
};

// Where a window_w × window_h window should stand in the picture of `rows` (read top to bottom,
// only the rows the grid reads) so that it holds what draws the eye; a window side larger than the
// picture's is taken as the picture's. The window lies inside the picture; an empty picture gives
// (0, 0). Any layout.
WindowPosition attention_position(RowSource& rows, std::uint32_t window_w, std::uint32_t window_h);

}  // namespace quantara
