#include "studio_framing.hpp"

#include <string>

namespace tolvane::tool {

std::optional<Refusal> framing_refusal(const httplib::Request& request) {
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        return Refusal{405, "The studio answers only " + std::string(STUDIO_METHODS) + " requests"};
    }
    const std::size_t lengths = request.get_header_value_count("Content-Length");
    const std::string first = request.get_header_value("Content-Length");
    for (std::size_t i = 1; i < lengths; ++i) {
        if (request.get_header_value("Content-Length", i) != first) {
            return Refusal{400, "The request states two different body lengths"};
        }
    }
    if (lengths > 0 && request.has_header("Transfer-Encoding")) {
        return Refusal{400, "The request states a body length and a transfer encoding"};
    }
    return std::nullopt;
}

bool states_no_body_length(const httplib::Request& request) {
    return !request.has_header("Content-Length") && !request.has_header("Transfer-Encoding");
}

}  // namespace tolvane::tool
