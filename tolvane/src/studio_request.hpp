// A request to the studio as its routes see it: the method, the path and query decoded, the
// headers by name in any case, and the body read as it comes.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::tool {

// Takes the next piece of a request's body; false to stop reading.
using BodyReceiver = std::function<bool(std::span<const char>)>;

// One request: what its head says, and a reader of its body.
struct StudioRequest {
    std::string method;
    std::string path;                                          // decoded
    std::string version;                                       // "HTTP/1.1" or "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> params;   // the query's pairs, decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;  // names and values as sent, in order
    // Gives the body to `receive` piece by piece: true once it has come whole, false when
    // `receive` stopped, the body is malformed or the connection failed. Unset: an empty body.
    std::function<bool(const BodyReceiver&)> body_reader;

    bool has_param(std::string_view key) const;
    // The first value of `key`; "" when the query has none.
    std::string get_param_value(std::string_view key) const;
    // The headers named `name` (in any case): how many, and the value of the `index`th ("" past them).
    std::size_t get_header_value_count(std::string_view name) const;
    std::string get_header_value(std::string_view name, std::size_t index = 0) const;
    bool has_header(std::string_view name) const { return get_header_value_count(name) > 0; }
    // Whether the body is a form (Content-Type multipart/form-data).
    bool is_multipart_form_data() const;
    bool read_body(const BodyReceiver& receive) const { return !body_reader || body_reader(receive); }
    // Whether the client keeps the connection after this request: in HTTP/1.1 unless it says
    // "Connection: close", in HTTP/1.0 only when it says "keep-alive".
    bool keeps_alive() const;
};

// Whether two header names or tokens are the same but for case.
bool same_token_name(std::string_view a, std::string_view b);

// The request whose head (the request line and header lines, without the blank line that ends
// them) is `head`, its lines ended by CRLF or LF. Throws Refusal 400 for a malformed one.
StudioRequest parse_request_head(std::string_view head);

}  // namespace tolvane::tool
