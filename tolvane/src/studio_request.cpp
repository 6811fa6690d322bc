/*
 * Turns the head of an HTTP request into a StudioRequest and answers questions about it.
 * parse_request_head takes lines off the front of one view, the request line first and then the
 * headers until nothing is left, and throws the same 400 refusal for whatever is out of shape.
 * Parameters and headers are kept as lists in the order sent, so repeated names survive and the
 * lookups walk them. Header names match in any case, parameter names exactly.
 */
#include "studio_request.hpp"

#include <algorithm>

#include "studio_refusal.hpp"

namespace tolvane::tool {
namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
// controls, refusing UTF-8 text.
bool is_control(char c) { return static_cast<unsigned char>(c) < ' ' || c == 127; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters of a method or a header name.
bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `text` with each %XX made the byte it stands for (a % without two hexadecimal digits stays as
// it is), and each + a space when `plus_is_space` (as in a query).
std::string decoded(std::string_view text, bool plus_is_space) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In "%2F" both digits are there, so the byte is 2 << 4 | 15 = 47, a '/'. "%2" at the end
        // of the text is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) << 4 | hex_value(text[i + 2]));
            // Skips the digits, so the result is never decoded twice: "%2541" gives "%41".
            i += 2;
        } else if (text[i] == '+' && plus_is_space) {
            bytes += ' ';
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// `text` without the spaces and tabs around it.
std::string_view trimmed(std::string_view text) {
    while (text.starts_with(' ') || text.starts_with('\t')) text.remove_prefix(1);
    while (text.ends_with(' ') || text.ends_with('\t')) text.remove_suffix(1);
    return text;
}

// The next line of `rest`, taken from it, without its CRLF or LF.
std::string_view next_line(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Takes off one '\r' at most; another before it stays in the line, where the control character
    // checks find it.
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

const Refusal MALFORMED{400, "The request is malformed"};

}  // namespace

bool same_token_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool StudioRequest::has_param(std::string_view key) const {
    return std::any_of(params.begin(), params.end(), [&](const auto& param) { return param.first == key; });
}

std::string StudioRequest::get_param_value(std::string_view key) const {
    for (const auto& [name, value] : params) {
        if (name == key) return value;
    }
    // An absent key gives the same empty text as an empty value; has_param tells them apart.
    return {};
}

std::size_t StudioRequest::get_header_value_count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& header) { return same_token_name(header.first, name); }));
}

std::string StudioRequest::get_header_value(std::string_view name, std::size_t index) const {
    for (const auto& [key, value] : headers) {
        // `index` drops only on a header whose name matches, so index 1 passes over the first
        // match and returns the second.
        if (same_token_name(key, name) && index-- == 0) return value;
    }
    return {};
}

bool StudioRequest::is_multipart_form_data() const {
    const std::string type = get_header_value("Content-Type");
    // 19 is the length of "multipart/form-data"; a boundary parameter after it is not compared.
    return type.size() >= 19 && same_token_name(std::string_view(type).substr(0, 19), "multipart/form-data");
}

bool StudioRequest::keeps_alive() const {
    // The version sets the default: 1.1 stays open and 1.0 closes. "keep-alive" opens a 1.0
    // connection, while "close" in any Connection header decides at once, whatever came before it.
    bool keep = version == "HTTP/1.1";
    for (std::size_t i = 0; i < get_header_value_count("Connection"); ++i) {
        const std::string value = get_header_value("Connection", i);
        std::string_view options = value;
        while (!options.empty()) {
            const std::size_t comma = options.find(',');
            const std::string_view option = trimmed(options.substr(0, comma));
            options.remove_prefix(comma == std::string_view::npos ? options.size() : comma + 1);
            if (same_token_name(option, "close")) return false;
            if (same_token_name(option, "keep-alive")) keep = true;
        }
    }
    return keep;
}

StudioRequest parse_request_head(std::string_view head) {
    StudioRequest request;
    const std::string_view line = next_line(head);
    const std::size_t first = line.find(' ');
    // Without a first space the search starts at the line's end and finds nothing, so one test
    // below covers both missing spaces. A third space is refused as well.
    const std::size_t second = line.find(' ', first == std::string_view::npos ? line.size() : first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) throw MALFORMED;
    request.method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    request.version = line.substr(second + 1);
    if (!is_token(request.method) || !target.starts_with('/') || std::any_of(target.begin(), target.end(), is_control) ||
        (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")) {
        throw MALFORMED;
    }
    const std::size_t query_at = target.find('?');
    // The target is split at '?' before decoding, so "/a%3Fb?x=1" has the path "/a?b" and the
    // parameter x. A '+' in the path stays a plus.
    request.path = decoded(target.substr(0, query_at), false);
    if (query_at != std::string_view::npos) {
        std::string_view query = target.substr(query_at + 1);
        while (!query.empty()) {
            const std::size_t end = query.find('&');
            const std::string_view pair = query.substr(0, end);
            query.remove_prefix(end == std::string_view::npos ? query.size() : end + 1);
            if (pair.empty()) continue;
            // Pairs are also split before they are decoded, so an escaped '&' or '=' stays inside
            // its value. "a=1&&b" gives a with "1" and b with an empty value.
            const std::size_t equals = pair.find('=');
            request.params.emplace_back(decoded(pair.substr(0, equals), true),
                                        equals == std::string_view::npos ? "" : decoded(pair.substr(equals + 1), true));
        }
    }
    while (!head.empty()) {
        const std::string_view header = next_line(head);
        const std::size_t colon = header.find(':');
        // An empty line has no colon and is refused, so `head` must come without the blank line
        // that ends it. A space before the colon fails the token test.
        if (colon == std::string_view::npos || !is_token(header.substr(0, colon))) throw MALFORMED;
        const std::string_view value = header.substr(colon + 1);
        // Control characters other than a tab end no header well; a bare CR among them.
        if (std::any_of(value.begin(), value.end(), [](char c) { return is_control(c) && c != '\t'; })) {
            throw MALFORMED;
        }
        request.headers.emplace_back(header.substr(0, colon), trimmed(value));
    }
    return request;
}

}  // namespace tolvane::tool
