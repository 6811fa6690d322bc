// The crop to the target's aspect ratio, placed by the gravity, and the scaling of what it keeps to
// the target's size.
#pragma once

#include <cstdint>

#include "picture.hpp"
#include "resample.hpp"
#include "gravity.hpp"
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

// The picture of `rows` resampled to exactly target_w × target_h and reduced to 8-bit RGBA. Only
// the rows that the output uses are read (the caller finishes the source).
RgbaPicture scale_to_target(RowSource& rows, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter);

// Only `part` (inside target_w × target_h) of what the same call without it gives, with the same
// samples, from only the rows that part needs.
RgbaPicture scale_to_target(RowSource& rows, std::uint32_t target_w, std::uint32_t target_h, ResampleFilter filter,
                            Window part);

}  // namespace quantara
