/*
 * Settles how long a request's body is from its headers alone: framing_refusal turns away methods
 * and lengths that are unsupported or ambiguous, and body_framing gives the delimiting that the
 * connection reads by.
 */
#include "studio_framing.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace tolvane::tool {

std::optional<Refusal> framing_refusal(const StudioRequest& request) {
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        return Refusal{405, "The studio answers only " + std::string(STUDIO_METHODS) + " requests"};
    }
    const std::size_t lengths = request.get_header_value_count("Content-Length");
    const std::string first = request.get_header_value("Content-Length");
    // Repeated lengths pass only when their text is identical, so "5" and "05" count as different.
    for (std::size_t i = 1; i < lengths; ++i) {
        if (request.get_header_value("Content-Length", i) != first) {
            return Refusal{400, "The request states two different body lengths"};
        }
    }
    if (lengths > 0 && request.has_header("Transfer-Encoding")) {
        return Refusal{400, "The request states a body length and a transfer encoding"};
    }
    // Digits only: a sign, a space or a list such as "5, 5" is refused, as is an empty value.
    if (lengths > 0 && (first.empty() || !std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        return Refusal{400, "The request's body length is not a number"};
    }
    if (request.get_header_value_count("Transfer-Encoding") > 1 ||
        (request.has_header("Transfer-Encoding") && !same_token_name(request.get_header_value("Transfer-Encoding"), "chunked"))) {
        return Refusal{400, "The request's body is sent in a transfer coding other than chunked"};
    }
    return std::nullopt;
}

BodyFraming body_framing(const StudioRequest& request) {
    if (request.has_header("Transfer-Encoding")) return {true, 0};
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t length = 0;
    for (const char c : request.get_header_value("Content-Length")) {
        // Tested before multiplying: up to (most - 9) / 10, even a further digit 9 cannot
        // overflow. The largest value returned instead exceeds a sensible limit, rather than
        // wrapping round to a small length.
        if (c < '0' || c > '9' || length > (most - 9) / 10) return {false, most};
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return {false, length};
}

}  // namespace tolvane::tool
