#include "aspect.hpp"

#include <algorithm>
#include <cmath>

#include "rgba8.hpp"

namespace quantara {

namespace {

// Rounds half away from zero and saturates to the unsigned 32-bit range; NaN gives 0.
std::uint32_t round_to_u32(double value) {
    const double rounded = std::round(value);
    if (!(rounded > 0.0)) return 0;  // below zero, zero or NaN
    if (rounded >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(rounded);
}

// The start of a `size` long span centred on `fraction` of a `room` long one, kept inside it.
std::uint32_t centre_span_on(std::uint32_t room, std::uint32_t size, double fraction) {
    const double start = std::round(fraction * static_cast<double>(room) - static_cast<double>(size) / 2.0);
    const double last = static_cast<double>(room - size);
    return static_cast<std::uint32_t>(std::clamp(start, 0.0, last));
}

}  // namespace

Window crop_to_aspect(std::uint32_t cw, std::uint32_t ch, std::uint32_t target_w, std::uint32_t target_h,
                      Gravity gravity, FocusPoint focus) {
    // Plain IEEE divisions: a zero divisor gives infinity, 0 / 0 gives NaN, and both are meant.
    const double tr = static_cast<double>(target_w) / static_cast<double>(target_h);
    const double cr = static_cast<double>(cw) / static_cast<double>(ch);
    if (std::fabs(tr - cr) < ASPECT_TOLERANCE) return {0, 0, cw, ch};

    std::uint32_t nw = cw;
    std::uint32_t nh = ch;
    if (cr > tr) {
        nw = std::min(round_to_u32(tr * static_cast<double>(ch)), cw);
    } else {
        // Taller than the target, or a ratio that is not a number.
        nh = std::min(round_to_u32(static_cast<double>(cw) / tr), ch);
    }
    if (gravity == Gravity::Focus) return {centre_span_on(cw, nw, focus.x), centre_span_on(ch, nh, focus.y), nw, nh};
    const auto [across, down] = gravity_sides(gravity);
    return {place_span(cw, nw, across), place_span(ch, nh, down), nw, nh};
}

RgbaPicture scale_to_target(RowSource& rows, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter) {
    if (rows.width() != target_w || rows.height() != target_h || target_w == 0 || target_h == 0) {
        return to_rgba8(resample(rows, target_w, target_h, filter));
    }
    // Already the target's size: each row goes straight to 8-bit RGBA.
    RgbaPicture result;
    result.width = target_w;
    result.height = target_h;
    const std::size_t row_bytes = std::size_t{target_w} * 4;
    result.pixels.resize(row_bytes * target_h);
    for (std::uint32_t y = 0; y < target_h; ++y) {
        row_to_rgba8(rows.rows(y, 1).first, rows.layout(), target_w, result.pixels.data() + y * row_bytes);
    }
    return result;
}

RgbaPicture scale_to_target(RowSource& rows, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter,
                            Window part) {
    return to_rgba8(resample(rows, target_w, target_h, filter, part));
}

}  // namespace quantara
