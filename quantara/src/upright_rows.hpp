// The one way any stage reads pixels: the rows of a rectangle of the upright picture, turned from
// the stored picture's rows as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture.hpp"
#include "row_source.hpp"

namespace quantara {

// The rows of `area` of the upright picture, from a stored picture turned by `turn` (1 to 8):
// from a picture in memory, or from a decoder's rows. Neither the picture nor the area is ever
// turned whole: the upright rows are gathered from the stored pixels a band at a time. A decoder
// whose turn keeps the row order (keeps_row_order) is read row by row, and told which columns are
// used; for the other turns the stored rectangle of the area is read first and kept.
class UprightRows final : public RowSource {
public:
    // `band` rows are gathered at a time: many for a reader of every row (the resampler), one for
    // a reader of a few rows here and there (the measures).
    UprightRows(const Picture& stored, std::uint8_t turn, Window area, std::uint32_t band = 64);
    // Before any of the decoder's rows has been read; `area` lies inside the upright picture.
    UprightRows(RowSource& decoder, std::uint8_t turn, Window area);

    RowBlock rows(std::uint32_t y, std::uint32_t count) override;
    // Finishes the decoder, if the rows come from one.
    void finish() override;

private:
    void gather(std::uint32_t first, std::uint32_t count, std::byte* to);

    RowSource* decoder_ = nullptr;  // for the turns that keep the row order, else none
    Picture stored_;                // the stored picture, or the decoder's stored rectangle
    std::uint8_t turn_;
    Window area_;  // in the upright picture of `stored_`, or of the decoder
    std::uint32_t band_rows_;
    std::vector<std::byte> band_;
    std::uint32_t first_ = 0;  // the first row held
    std::uint32_t held_ = 0;   // rows held from `first_`
};

}  // namespace quantara
