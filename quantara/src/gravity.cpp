/*
 * Works out, in whole pixels, where a span or a fitted picture stands inside a larger room.
 * Fitting settles the size first, from the tighter of two scales, then turns the gravity into one
 * side per axis and places each axis independently. The functions keep no state, so they can be
 * called in any order.
 */
#include "gravity.hpp"

#include <algorithm>
#include <cmath>

namespace quantara {

std::uint32_t place_span(std::uint32_t room, std::uint32_t size, Side side) noexcept {
    switch (side) {
        case Side::Start: return 0;
        case Side::End: return room - size;
        case Side::Middle: break;
    }
    // The subtraction is unsigned, so a size above room would wrap to a huge offset. Room 10 and
    // size 7 give 1, which leaves the odd pixel at the end.
    return (room - size) / 2;
}

std::pair<Side, Side> gravity_sides(Gravity gravity) noexcept {
    switch (gravity) {
        case Gravity::North: return {Side::Middle, Side::Start};
        case Gravity::South: return {Side::Middle, Side::End};
        case Gravity::East: return {Side::End, Side::Middle};
        case Gravity::West: return {Side::Start, Side::Middle};
        case Gravity::NorthWest: return {Side::Start, Side::Start};
        case Gravity::NorthEast: return {Side::End, Side::Start};
        case Gravity::SouthWest: return {Side::Start, Side::End};
        case Gravity::SouthEast: return {Side::End, Side::End};
        case Gravity::Centre:
        case Gravity::Attention:
        case Gravity::Focus: break;
    }
    return {Side::Middle, Side::Middle};
}

namespace {

// `length` scaled by `scale`, rounded, at least 1 and at most `limit`.
std::uint32_t scaled_side(std::uint32_t length, double scale, std::uint32_t limit) {
    const double scaled = std::round(static_cast<double>(length) * scale);
    // A 1000 x 1 picture fitted into 100 x 100 has height 0.1, which rounds to 0 and is raised to
    // 1. The clamp needs a limit of at least 1, which fit_window's zero check ensures.
    return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, static_cast<double>(limit)));
}

}  // namespace

Window fit_window(std::uint32_t cw, std::uint32_t ch, std::uint32_t target_w, std::uint32_t target_h,
                  Gravity gravity) noexcept {
    if (cw == 0 || ch == 0 || target_w == 0 || target_h == 0) return {};
    const double scale_w = static_cast<double>(target_w) / static_cast<double>(cw);
    const double scale_h = static_cast<double>(target_h) / static_cast<double>(ch);
    Window window;
    // The smaller scale decides, and its side takes the target's length exactly, free of rounding.
    // 400 x 300 into 200 x 200 compares 0.5 with 0.667 and gives 200 x 150, at y = 25 when
    // centred.
    if (scale_w <= scale_h) {
        window.width = target_w;
        window.height = scaled_side(ch, scale_w, target_h);
    } else {
        window.width = scaled_side(cw, scale_h, target_w);
        window.height = target_h;
    }
    const auto [across, down] = gravity_sides(gravity);
    window.x = place_span(target_w, window.width, across);
    window.y = place_span(target_h, window.height, down);
    return window;
}

}  // namespace quantara
