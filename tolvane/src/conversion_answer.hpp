// The studio's answer to a change of the options: what the page draws, framed as one body.
#pragma once

#include <string>
#include <vector>

#include "convert.hpp"
#include "picture_cache.hpp"

namespace tolvane::tool {

// A 4-byte little-endian length, that many bytes of JSON (sizes, the window, the counts, which
// picture, the arguments converted with), then the reference and the result as RGBA, see-through
// pixels with alpha 0. `final_picture` and `indices` are a conversion of `picture`.
std::string conversion_answer(const CachedPicture& picture, const quantara::FinalPicture& final_picture,
                              const quantara::IndexBuffer& indices, const std::vector<std::string>& arguments);

}  // namespace tolvane::tool
