// The names a request to the studio may carry: a picture of its folder, an upload, an output.
#pragma once

#include <string_view>

namespace tolvane::tool {

// Whether `name` is a single plain entry name: not empty, not "." or "..", no '/', no NUL,
// valid UTF-8.
bool is_plain_name(std::string_view name);

// Whether `name` may be the studio's output: a plain entry name ending in ".pix" (any case),
// without control characters.
bool is_output_name(std::string_view name);

}  // namespace tolvane::tool
