// Fitting a picture to the output size: the crop to the target's aspect ratio, placed by the
// gravity, then scaling to the target.
#pragma once

#include <cstdint>

#include "picture.hpp"
#include "picture_ops.hpp"
#include "placement.hpp"
#include "row_source.hpp"

namespace quantara {

inline constexpr double ASPECT_TOLERANCE = 0.0001;

// The rectangle of a cw × ch picture with the aspect ratio target_w : target_h (the whole picture
// when its ratio is within ASPECT_TOLERANCE), placed by `gravity`: the compass words keep their
// edge or corner, Centre (and Attention, which is placed from the picture by attention_position)
// the middle, the odd pixel going from the right or the bottom; Focus centres on `focus` as far
// as the rectangle stays inside the picture.
Window crop_to_aspect(std::uint32_t cw, std::uint32_t ch, std::uint32_t target_w, std::uint32_t target_h,
                      Gravity gravity = Gravity::Centre, FocusPoint focus = {});

// `picture` resampled to exactly target_w × target_h and reduced to 8-bit RGBA.
RgbaPicture scale_to_target(const Picture& picture, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter);

// The same for `window` (inside it) of a picture read row by row: the rows above the window are
// passed over, and none below its last row used are read (the caller finishes the source). The
// same result as scale_to_target on the window cut from the whole picture.
RgbaPicture scale_to_target(RowSource& source, Window window, std::uint32_t target_w, std::uint32_t target_h,
                            ResampleFilter filter);

}  // namespace quantara
