// What the studio checks of a request's method and body length before any of its body is read,
// and how the body is delimited then.
#pragma once

#include <cstdint>
#include <optional>

#include "studio_refusal.hpp"
#include "studio_request.hpp"

namespace tolvane::tool {

// The methods the studio serves, as an Allow header lists them.
inline constexpr const char* STUDIO_METHODS = "GET, HEAD, POST";

// Refusal 405 for a method the studio does not serve, 400 for a body whose length is stated in
// ways that disagree (two different Content-Length values, or one with chunked transfer), is not
// a number, or comes in a transfer coding other than chunked; nothing when the request may go on.
std::optional<Refusal> framing_refusal(const StudioRequest& request);

// How the body of a request that framing_refusal let go on is delimited: by chunks, or by its
// stated length (0 when none is stated: a request without a length has an empty body).
struct BodyFraming {
    bool chunked = false;
    std::uint64_t length = 0;  // the largest value for a length too long to count, or not a number
};
BodyFraming body_framing(const StudioRequest& request);

}  // namespace tolvane::tool
