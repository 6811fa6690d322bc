/*
 * Works out from sizes and options alone which part of a picture is converted and at what scale,
 * without reading a pixel or keeping state between calls. plan_geometry comes first and either
 * throws or yields the turn and region; the caller may then shrink that region by trimming and
 * hands the result to frame_window as the area. Framing::placed steers the rest: when set, only
 * the window is scaled, and when empty, the whole area is scaled and the caller must find a
 * position by attention before window_at and cut_at can be used.
 */
#include "conversion_plan.hpp"

#include <algorithm>
#include <string>

#include "aspect.hpp"
#include "failure.hpp"
#include "pix4_format.hpp"
#include "gravity.hpp"

namespace quantara {
namespace {

// A length at the scale that makes `window` long `target`, rounded.
std::uint32_t at_scale(std::uint32_t length, std::uint32_t target, std::uint32_t window) noexcept {
    // Adding half the divisor before dividing rounds to nearest: length 1000, target 320 and
    // window 600 give 640600 / 1200 = 533. The product needs 64 bits, and `window` must not be 0.
    return static_cast<std::uint32_t>((std::uint64_t{length} * target * 2 + window) / (std::uint64_t{window} * 2));
}

}  // namespace

std::uint8_t applied_turn(std::uint8_t orientation, bool orient) noexcept {
    // Values outside the range, such as 0 or 9, count as unturned rather than as an error.
    if (!orient || orientation < ORIENT_MIRROR_LEFT_RIGHT || orientation > ORIENT_ROTATE_CCW) return ORIENT_AS_STORED;
    return orientation;
}

bool trims(const PictureHeader& header, const ConvertOptions& options) noexcept {
    return options.key_mode != KeyMode::None && !(options.key_mode == KeyMode::Alpha && !header.has_alpha);
}

bool crop_fits(const PictureHeader& header, const ConvertOptions& options) noexcept {
    if (!options.crop) return true;
    const Window upright = upright_window(header.width, header.height, applied_turn(header.orientation, options.orient));
    const Window crop = *options.crop;
    // The sums are 64-bit because x = 4294967295 with width 2 would wrap to 1 and seem to fit. A
    // crop that ends exactly on the edge is accepted.
    return std::uint64_t{crop.x} + crop.width <= upright.width && std::uint64_t{crop.y} + crop.height <= upright.height;
}

void check_target_size(const ConvertOptions& options) {
    if (options.target_w > PIX4_MAX_SIZE || options.target_h > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Target size too large: " + std::to_string(options.target_w) + "x" +
                                   std::to_string(options.target_h) + " pixels (a .pix file holds at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }
}

Geometry plan_geometry(const PictureHeader& header, const ConvertOptions& options) {
    // Repeated here although prepare_final_picture checks before opening the file, because
    // StoredPicture::place comes here directly.
    check_target_size(options);
    Geometry geometry;
    geometry.turn = applied_turn(header.orientation, options.orient);
    const Window upright = upright_window(header.width, header.height, geometry.turn);
    geometry.region = options.crop.value_or(upright);
    if (!crop_fits(header, options)) {
        // The crop is certainly present here, as crop_fits returns true without one.
        const Window crop = *options.crop;
        throw tolvane::Failure("Invalid --crop " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                                   std::to_string(crop.width) + "," + std::to_string(crop.height) +
                                   ": it must lie inside the upright picture of " + std::to_string(upright.width) + "x" +
                                   std::to_string(upright.height) + " pixels",
                               1);
    }
    geometry.trims = trims(header, options);
    return geometry;
}

Framing frame_window(const Geometry& geometry, Window area, const ConvertOptions& options) {
    Framing framing;
    framing.turn = geometry.turn;
    framing.area = area;
    framing.filter = options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
    if (options.fit) {
        framing.window_w = area.width;
        framing.window_h = area.height;
        // A fit shows the whole area, so its position is known and attention is never consulted,
        // whatever the gravity.
        framing.placed = WindowPosition{0, 0};
        framing.inner = fit_window(area.width, area.height, options.target_w, options.target_h, options.gravity);
    } else {
        const Window placed =
            crop_to_aspect(area.width, area.height, options.target_w, options.target_h, options.gravity, options.focus);
        framing.window_w = placed.width;
        framing.window_h = placed.height;
        framing.inner = {0, 0, options.target_w, options.target_h};
        // Attention has something to place only when the window is smaller than the area.
        const bool moves = placed.width > 0 && placed.height > 0 && (placed.width != area.width || placed.height != area.height);
        // An empty `placed` also promises a window with no zero side, which the divisions by the
        // window's size below rely on.
        if (options.gravity != Gravity::Attention || !moves) framing.placed = WindowPosition{placed.x, placed.y};
    }
    framing.scaled_w = framing.inner.width;
    framing.scaled_h = framing.inner.height;
    if (framing.placed) {
        // window_at reads the area and the window's size, so both must be set by now.
        framing.source = window_at(framing, *framing.placed);
        framing.source_w = framing.scaled_w;
        framing.source_h = framing.scaled_h;
    } else {
        // The area at the scale that makes the window the target's size: a side that the window
        // spans whole becomes the target's side.
        framing.source = area;
        // For a 1000x600 area, a 600x600 window and a 320x320 target, the source becomes 533x320.
        // The max keeps the source at least as large as the scaled window, so the subtractions in
        // cut_at cannot wrap.
        framing.source_w = framing.window_w == area.width
                               ? framing.scaled_w
                               : std::max(framing.scaled_w, at_scale(area.width, framing.scaled_w, framing.window_w));
        framing.source_h = framing.window_h == area.height
                               ? framing.scaled_h
                               : std::max(framing.scaled_h, at_scale(area.height, framing.scaled_h, framing.window_h));
    }
    return framing;
}

Window window_at(const Framing& framing, WindowPosition position) noexcept {
    return {framing.area.x + position.x, framing.area.y + position.y, framing.window_w, framing.window_h};
}

WindowPosition cut_at(const Framing& framing, WindowPosition position) noexcept {
    if (framing.placed) return {};
    // The cap keeps the cut inside the scaled source. With 1000 scaled to 533 and a scaled window
    // of 320, position 200 gives 107 and position 400 gives 213, the cap itself. A side that the
    // window spans whole has a cap of 0.
    return {std::min(at_scale(position.x, framing.source_w, framing.area.width), framing.source_w - framing.scaled_w),
            std::min(at_scale(position.y, framing.source_h, framing.area.height), framing.source_h - framing.scaled_h)};
}

}  // namespace quantara
