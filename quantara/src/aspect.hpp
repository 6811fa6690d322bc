// Fitting a picture to the output size: centre crop to the target's aspect ratio, then scaling.
#pragma once

#include <cstdint>

#include "picture.hpp"
#include "picture_ops.hpp"
#include "placement.hpp"

namespace quantara {

inline constexpr double ASPECT_TOLERANCE = 0.0001;

// The centred rectangle with the aspect ratio target_w : target_h of a cw × ch picture, or the
// whole picture (`cuts` false) when its ratio is within ASPECT_TOLERANCE.
struct AspectCrop {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool cuts = false;
};
AspectCrop aspect_crop(std::uint32_t cw, std::uint32_t ch, std::uint32_t target_w, std::uint32_t target_h);

// The centred rectangle of `picture` with the aspect ratio target_w : target_h (or the picture
// unchanged when its ratio is within ASPECT_TOLERANCE).
Picture crop_to_aspect(const Picture& picture, std::uint32_t target_w, std::uint32_t target_h);

// `picture` resampled to exactly target_w × target_h and reduced to 8-bit RGBA.
RgbaPicture scale_to_target(const Picture& picture, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter);

// crop_to_aspect and scale_to_target on a picture read row by row, with the same result. The
// source is left to be finished by the caller.
RgbaPicture crop_and_scale(RowSource& source, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter);

// The same for any `window` of the source (inside it): the window cut and scaled to exactly
// target_w × target_h, as scale_to_target does with the cut of a whole picture.
RgbaPicture crop_and_scale(RowSource& source, Window window, std::uint32_t target_w, std::uint32_t target_h,
                           ResampleFilter filter);

}  // namespace quantara
