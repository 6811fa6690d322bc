// The names a request to the studio may carry: a picture of its folder, an upload, an output.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::tool {

// Whether `name` is a single plain entry name: not empty, not "." or "..", no '/', no NUL,
// valid UTF-8.
bool is_plain_name(std::string_view name);

// Whether `name` may be the studio's output: a plain entry name of at most 255 bytes ending in
// ".pix" (any case), without control characters (C0, DEL, C1) or marks that reorder text.
bool is_output_name(std::string_view name);

// `name` as display_name() shows it, with the marks that reorder text also escaped ("\u202E").
std::string shown_name(std::string_view name);

}  // namespace tolvane::tool
