// What a conversion decides of the picture's geometry: from the file's header and the options
// before any pixel is read (the turn and the region), then, once the trim has measured the area
// that the window is placed in, the window and the sizes it is scaled to.
#pragma once

#include <cstdint>
#include <optional>

#include "quantara/command_line.hpp"
#include "attention.hpp"
#include "orientation.hpp"
#include "resample.hpp"

namespace quantara {

// What a file's header tells of its picture before any pixel is read.
struct PictureHeader {
    std::uint32_t width = 0;   // as stored
    std::uint32_t height = 0;  // as stored
    std::uint8_t orientation = ORIENT_AS_STORED;
    bool has_alpha = false;
    friend bool operator==(const PictureHeader&, const PictureHeader&) = default;
};

// The orientation a conversion applies to a picture that the file says is turned by
// `orientation`: none unless `orient` ("--no-orient" turns nothing) and the value is 2 to 8.
std::uint8_t applied_turn(std::uint8_t orientation, bool orient) noexcept;

// What a conversion decides before any pixel is read: how the stored picture is turned, and the
// part of the upright picture that it works in.
struct Geometry {
    std::uint8_t turn = ORIENT_AS_STORED;  // the orientation applied to the stored pixels
    Window region;                         // the explicit crop of the upright picture, or all of it
    bool trims = false;                    // whether the trim's content box is measured in `region`
};

// Refuses a target larger than a ".pix" file holds (its header holds 16-bit sizes), before any
// work is done.
void check_target_size(const ConvertOptions& options);

// Whether trimming by the key reads the picture's content: not under None, nor under Alpha on a
// picture without alpha, which is content all over.
bool trims(const PictureHeader& header, const ConvertOptions& options) noexcept;

// Whether the explicit crop, if any, lies inside the upright picture of a picture with `header`.
bool crop_fits(const PictureHeader& header, const ConvertOptions& options) noexcept;

// The geometry of a conversion with `options` of a picture with `header`. The target's size is
// checked first, then an explicit crop that does not lie inside the upright
// picture (a usage error, status 1: the picture's size is known only now).
Geometry plan_geometry(const PictureHeader& header, const ConvertOptions& options);

// The window that the target shows and how it is scaled, once the area that it is placed in is
// known. Attention places the window only after it has looked at the whole area, which it does on
// the rows on their way into the resampler: then the whole area is scaled, to the size at which
// the window becomes the target's, and the target is cut out of it where the window stands
// (cut_at). Every other placement is known at once, and the window alone is scaled.
struct Framing {
    std::uint8_t turn = ORIENT_AS_STORED;  // as Geometry::turn
    Window area;                           // the region, less what trimming cut off
    std::uint32_t window_w = 0;            // the window's size
    std::uint32_t window_h = 0;
    std::optional<WindowPosition> placed;  // where the window stands in the area, unless attention places it
    Window source;                         // what is scaled: the window, or for attention the area
    std::uint32_t source_w = 0;            // the size it is scaled to
    std::uint32_t source_h = 0;
    std::uint32_t scaled_w = 0;            // the size of the scaled window
    std::uint32_t scaled_h = 0;
    Window inner;                          // where the scaled window stands in the target
    ResampleFilter filter = ResampleFilter::Lanczos3;
    friend bool operator==(const Framing&, const Framing&) = default;
};

// The framing of a conversion with `options` and `geometry`, whose window is placed in `area` of
// the upright picture: the aspect crop placed by the gravity, or the fit.
Framing frame_window(const Geometry& geometry, Window area, const ConvertOptions& options);

// The window of the upright picture that stands at `position` of the framing's area.
Window window_at(const Framing& framing, WindowPosition position) noexcept;

// Where the scaled window stands in the scaled source when the window stands at `position` of
// the area, rounded to the pixel: (0, 0) unless attention placed it.
WindowPosition cut_at(const Framing& framing, WindowPosition position) noexcept;

}  // namespace quantara
