// What the studio checks of a request's method and body length before any of its body is read.
#pragma once

#include <httplib.h>

#include <optional>

#include "studio_refusal.hpp"

namespace tolvane::tool {

// The methods the studio serves, as an Allow header lists them.
inline constexpr const char* STUDIO_METHODS = "GET, HEAD, POST";

// Refusal 405 for a method the studio does not serve, 400 for a body whose length is stated in
// ways that disagree (two different Content-Length values, or one with chunked transfer); nothing
// when the request may go on.
std::optional<Refusal> framing_refusal(const httplib::Request& request);

// Whether a request states no body length at all, neither Content-Length nor chunked: its body is
// empty.
bool states_no_body_length(const httplib::Request& request);

}  // namespace tolvane::tool
