#include "attention.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "rgba8.hpp"

namespace quantara {

namespace {

std::uint32_t absolute_difference(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Whether a window_w × window_h window (a side larger than the picture's taken as the picture's)
// has room to move in a width × height picture.
bool window_moves(std::uint32_t width, std::uint32_t height, std::uint32_t window_w, std::uint32_t window_h) {
    return width > 0 && height > 0 && (window_w < width || window_h < height);
}

// Rows of a band of `height` rows that are read, as offsets from its top: all of a low band, two
// pairs of neighbouring rows of a middling one, the middle pair of a high one.
std::vector<std::uint32_t> rows_read(std::uint32_t height) {
    if (height <= 4) {
        std::vector<std::uint32_t> all(height);
        for (std::uint32_t r = 0; r < height; ++r) all[r] = r;
        return all;
    }
    if (height <= 16) return {height / 4, height / 4 + 1, height * 3 / 4, height * 3 / 4 + 1};
    return {height / 2 - 1, height / 2};
}

// How near a colour lies to the skin tones, 0 (not at all) to 255: the distance of its Cb and Cr
// from the middle of the box Cb 77..127, Cr 133..173, each relative to the box's half side.
std::uint32_t skin_tone(std::int64_t red, std::int64_t green, std::int64_t blue) {
    const std::int64_t cb = 32768 - 43 * red - 85 * green + 128 * blue;  // 256 × Cb
    const std::int64_t cr = 32768 + 128 * red - 107 * green - 21 * blue;  // 256 × Cr
    const std::int64_t off_cb = (cb > 26112 ? cb - 26112 : 26112 - cb) * 255 / (25 * 256);
    const std::int64_t off_cr = (cr > 39168 ? cr - 39168 : 39168 - cr) * 255 / (20 * 256);
    const std::int64_t off = std::max(off_cb, off_cr);
    return off >= 255 ? 0 : static_cast<std::uint32_t>(255 - off);
}

// The interest of each cell per picture pixel, row by row.
std::vector<std::uint32_t> interest_map(const AttentionGrid::Cells& grid) {
    const std::size_t count = grid.sums.size();
    std::vector<std::uint32_t> luma(count);
    for (std::size_t i = 0; i < count; ++i) {
        luma[i] = static_cast<std::uint32_t>(grid.sums[i].luma / grid.sums[i].pixels / 256);
    }
    std::vector<std::uint32_t> interest(count);
    for (std::uint32_t row = 0; row < grid.rows; ++row) {
        for (std::uint32_t column = 0; column < grid.columns; ++column) {
            const std::size_t i = std::size_t{row} * grid.columns + column;
            const AttentionGrid::CellSums& sums = grid.sums[i];
            if (sums.alpha == 0) continue;
            auto at = [&](std::uint32_t c, std::uint32_t r) { return luma[std::size_t{r} * grid.columns + c]; };
            const std::uint32_t across = absolute_difference(at(std::min(column + 1, grid.columns - 1), row),
                                                             at(column > 0 ? column - 1 : 0, row));
            const std::uint32_t down = absolute_difference(at(column, std::min(row + 1, grid.rows - 1)),
                                                           at(column, row > 0 ? row - 1 : 0));
            const std::uint32_t edge = (across + down) / 2;
            const std::uint32_t detail = sums.pairs == 0 ? 0 : static_cast<std::uint32_t>(sums.detail / sums.pairs / 256);
            const auto red = static_cast<std::int64_t>(sums.red / sums.alpha);
            const auto green = static_cast<std::int64_t>(sums.green / sums.alpha);
            const auto blue = static_cast<std::int64_t>(sums.blue / sums.alpha);
            const auto chroma = static_cast<std::uint32_t>(std::max({red, green, blue}) - std::min({red, green, blue}));
            const std::uint32_t skin = skin_tone(red, green, blue);
            const auto mean_alpha = static_cast<std::uint32_t>(sums.alpha / sums.pixels);
            interest[i] = (3 * edge + detail + chroma * chroma / 255 + 8 * skin) * mean_alpha / 255;
        }
    }
    // What every picture has, its typical cell, counts nothing: only what stands out draws the eye.
    std::vector<std::uint32_t> sorted = interest;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((count - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const std::uint32_t typical = *middle;
    for (std::uint32_t& value : interest) value = value > typical ? value - typical : 0;
    // Each cell takes the largest interest of itself and its eight neighbours: a subject keeps a
    // cell of room around it, and its outline, whose cells mix it with the background, counts
    // as much as the subject.
    std::vector<std::uint32_t> grown(count);
    for (std::uint32_t row = 0; row < grid.rows; ++row) {
        for (std::uint32_t column = 0; column < grid.columns; ++column) {
            std::uint32_t most = 0;
            for (std::uint32_t r = row > 0 ? row - 1 : 0; r <= std::min(row + 1, grid.rows - 1); ++r) {
                for (std::uint32_t c = column > 0 ? column - 1 : 0; c <= std::min(column + 1, grid.columns - 1); ++c) {
                    most = std::max(most, interest[std::size_t{r} * grid.columns + c]);
                }
            }
            grown[std::size_t{row} * grid.columns + column] = most;
        }
    }
    return grown;
}

// Positions tried along an axis with `range` + 1 positions: all of them, or ATTENTION_STEPS + 1
// evenly spread ones; the centred one always.
std::vector<std::uint32_t> positions_tried(std::uint32_t range) {
    std::vector<std::uint32_t> positions;
    if (range <= ATTENTION_STEPS) {
        for (std::uint32_t p = 0; p <= range; ++p) positions.push_back(p);
        return positions;
    }
    for (std::uint64_t k = 0; k <= ATTENTION_STEPS; ++k) {
        positions.push_back(static_cast<std::uint32_t>((range * k + ATTENTION_STEPS / 2) / ATTENTION_STEPS));
    }
    positions.push_back(range / 2);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// Sums of interest × pixels from the start of an axis, cell by cell: entry k covers cells before k.
// `at(p)` gives the sum up to picture pixel p (0 to the axis length).
class AxisSums {
public:
    AxisSums(std::uint32_t cell, std::uint32_t length) : cell_(cell), length_(length) {}

    // `values(k)` is cell k's interest per pixel; `cells` cells along the axis.
    template <class Values>
    void fill(std::uint32_t cells, Values values) {
        prefix_.assign(std::size_t{cells} + 1, 0);
        values_.resize(cells);
        for (std::uint32_t k = 0; k < cells; ++k) {
            values_[k] = values(k);
            const std::uint32_t size = std::min(cell_, length_ - k * cell_);
            prefix_[k + 1] = prefix_[k] + values_[k] * size;
        }
    }

    std::uint64_t at(std::uint32_t p) const {
        const std::uint32_t k = p / cell_;
        if (k >= values_.size()) return prefix_.back();
        return prefix_[k] + values_[k] * (p - k * cell_);
    }

private:
    std::uint32_t cell_;
    std::uint32_t length_;
    std::vector<std::uint64_t> prefix_;
    std::vector<std::uint64_t> values_;
};

}  // namespace

AttentionGrid::AttentionGrid(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
    if (width == 0 || height == 0) return;
    const std::uint32_t longest = std::max(width, height);
    cells_.cell = std::max<std::uint32_t>(1, longest / ATTENTION_GRID + (longest % ATTENTION_GRID != 0 ? 1 : 0));
    cells_.columns = (width - 1) / cells_.cell + 1;
    cells_.rows = (height - 1) / cells_.cell + 1;
    cells_.sums.resize(std::size_t{cells_.columns} * cells_.rows);
    role_.assign(height, NOT_READ);
    for (std::uint32_t band = 0; band < cells_.rows; ++band) {
        const std::uint32_t top = band * cells_.cell;
        bool have_above = false;
        std::uint32_t previous = 0;
        for (const std::uint32_t offset : rows_read(std::min(cells_.cell, height - top))) {
            // Pairs of rows give the differences down; the first row of a pair has none.
            role_[top + offset] = have_above && offset == previous + 1 ? READ_BELOW : READ;
            have_above = true;
            previous = offset;
        }
    }
    rgba_.resize(std::size_t{width} * 4);
    luma_.resize(width);
    above_.resize(width);
}

void AttentionGrid::add_row(std::uint32_t y, const std::uint8_t* rgba) {
    const bool below_previous = role_[y] == READ_BELOW;
    for (std::uint32_t x = 0; x < width_; ++x) {
        const std::uint8_t* p = rgba + std::size_t{x} * 4;
        luma_[x] = (77u * p[0] + 150u * p[1] + 29u * p[2]) * p[3] / 255u;
    }
    const std::uint32_t cell = cells_.cell;
    CellSums* cells = cells_.sums.data() + std::size_t{y / cell} * cells_.columns;
    for (std::uint32_t column = 0; column < cells_.columns; ++column) {
        const std::uint32_t left = column * cell;
        const std::uint32_t right = std::min(left + cell, width_);
        // Sums in locals: the compiler cannot keep fields that the byte pointers might alias.
        std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, luma_sum = 0, detail = 0;
        for (std::uint32_t x = left; x < right; ++x) {
            const std::uint8_t* p = rgba + std::size_t{x} * 4;
            red += std::uint32_t{p[0]} * p[3];
            green += std::uint32_t{p[1]} * p[3];
            blue += std::uint32_t{p[2]} * p[3];
            alpha += p[3];
            luma_sum += luma_[x];
        }
        for (std::uint32_t x = left + 1; x < right; ++x) detail += absolute_difference(luma_[x], luma_[x - 1]);
        if (below_previous) {
            for (std::uint32_t x = left; x < right; ++x) detail += absolute_difference(luma_[x], above_[x]);
        }
        CellSums& sums = cells[column];
        sums.red += red;
        sums.green += green;
        sums.blue += blue;
        sums.alpha += alpha;
        sums.luma += luma_sum;
        sums.detail += detail;
        sums.pixels += right - left;
        sums.pairs += (right - left - 1) + (below_previous ? right - left : 0);
    }
    luma_.swap(above_);
}

void AttentionGrid::add_row(std::uint32_t y, const std::byte* row, Layout layout) {
    row_to_rgba8(row, layout, width_, rgba_.data());
    add_row(y, rgba_.data());
}

WindowPosition attention_position(RowSource& rows, std::uint32_t window_w, std::uint32_t window_h) {
    if (!window_moves(rows.width(), rows.height(), window_w, window_h)) return {};
    AttentionGrid measured(rows.width(), rows.height());
    for (std::uint32_t y = 0; y < rows.height(); ++y) {
        if (measured.reads(y)) measured.add_row(y, rows.rows(y, 1).first, rows.layout());
    }
    return measured.place(window_w, window_h);
}

WindowPosition AttentionGrid::place(std::uint32_t window_w, std::uint32_t window_h) const {
    const std::uint32_t width = width_;
    const std::uint32_t height = height_;
    if (!window_moves(width, height, window_w, window_h)) return {};
    window_w = std::min(window_w, width);
    window_h = std::min(window_h, height);
    const std::uint32_t range_x = width - window_w;
    const std::uint32_t range_y = height - window_h;
    const Cells& grid = cells_;
    const std::vector<std::uint32_t> interest = interest_map(grid);
    const std::vector<std::uint32_t> xs = positions_tried(range_x);
    const std::vector<std::uint32_t> ys = positions_tried(range_y);

    // Down each column of cells, then across the window's rows for each position tried down.
    std::vector<AxisSums> down(grid.columns, AxisSums(grid.cell, height));
    for (std::uint32_t column = 0; column < grid.columns; ++column) {
        down[column].fill(grid.rows, [&](std::uint32_t row) { return interest[std::size_t{row} * grid.columns + column]; });
    }
    // The inner window: the window less ATTENTION_MARGIN of its side at each end, along each axis
    // on which it moves. What it holds counts twice.
    const std::uint32_t margin_x = range_x == 0 ? 0 : window_w / ATTENTION_MARGIN;
    const std::uint32_t margin_y = range_y == 0 ? 0 : window_h / ATTENTION_MARGIN;
    AxisSums across(grid.cell, width);
    AxisSums inner(grid.cell, width);
    std::vector<std::uint64_t> scores;
    scores.reserve(xs.size() * ys.size());
    std::uint64_t best = 0;
    for (const std::uint32_t y : ys) {
        across.fill(grid.columns, [&](std::uint32_t column) {
            return down[column].at(y + window_h) - down[column].at(y);
        });
        inner.fill(grid.columns, [&](std::uint32_t column) {
            return down[column].at(y + window_h - margin_y) - down[column].at(y + margin_y);
        });
        for (const std::uint32_t x : xs) {
            const std::uint64_t score = across.at(x + window_w) - across.at(x) + inner.at(x + window_w - margin_x) -
                                        inner.at(x + margin_x);
            scores.push_back(score);
            best = std::max(best, score);
        }
    }

    // Each step away from the centred position costs a share of the best score: ATTENTION_PULL of
    // it for a move across the picture's whole width or height, in proportion. The position that
    // scores most after that cost wins; of equals, the one nearest the centred position, then the
    // first (the smaller y, then the smaller x).
    const std::uint32_t centre_x = range_x / 2;
    const std::uint32_t centre_y = range_y / 2;
    const std::uint64_t cost_x = best * ATTENTION_PULL_NUMERATOR / (ATTENTION_PULL_DENOMINATOR * width);
    const std::uint64_t cost_y = best * ATTENTION_PULL_NUMERATOR / (ATTENTION_PULL_DENOMINATOR * height);
    WindowPosition chosen{centre_x, centre_y};
    std::int64_t chosen_value = INT64_MIN;
    std::uint64_t chosen_distance = 0;
    std::size_t i = 0;
    for (const std::uint32_t y : ys) {
        for (const std::uint32_t x : xs) {
            const std::uint64_t dx = absolute_difference(x, centre_x);
            const std::uint64_t dy = absolute_difference(y, centre_y);
            const auto value = static_cast<std::int64_t>(scores[i++]) - static_cast<std::int64_t>(cost_x * dx + cost_y * dy);
            if (value > chosen_value || (value == chosen_value && dx + dy < chosen_distance)) {
                chosen_value = value;
                chosen_distance = dx + dy;
                chosen = {x, y};
            }
        }
    }
    return chosen;
}

}  // namespace quantara
