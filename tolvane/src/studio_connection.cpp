/*
 * Turns the bytes of one socket into requests and writes the answers back. Received bytes gather
 * in buffer_, and start_ moves past those taken, so bytes of a later request stay for the next
 * call. next_request parses a head and resets the body state; the body is then pulled on demand
 * through body_reader or dropped by finish_body. One of these must take the body whole before
 * next_request is called again, or its remaining bytes would be read as a head.
 */
#include "studio_connection.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace tolvane::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The most header lines a request may have.
constexpr std::size_t MOST_HEADERS = 100;
// How long an answer may take to be sent whole.
constexpr std::chrono::seconds SEND_TIME{30};
// How long a connection that ends is read from after its answer.
constexpr std::chrono::seconds LINGER_TIME{2};

std::string_view reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Unknown";
    }
}

// Where the blank line that ends the head in `bytes` begins and ends; nothing while it has not
// come. `line_end` is where the first line ends (the size of `bytes` while it has not).
struct HeadEnd {
    std::size_t blank_at = std::string_view::npos;
    std::size_t after = 0;
    std::size_t line_end = 0;
    std::size_t lines = 0;
};

HeadEnd find_head_end(std::string_view bytes) {
    HeadEnd end;
    end.line_end = std::min(bytes.find('\n'), bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t line_end = bytes.find('\n', at);
        if (line_end == std::string_view::npos) break;
        if (line_end == at || (line_end == at + 1 && bytes[at] == '\r')) {
            end.blank_at = at;
            end.after = line_end + 1;
            break;
        }
        ++end.lines;
        at = line_end + 1;
    }
    return end;
}

}  // namespace

bool StudioConnection::fill(Deadline deadline) {
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    std::array<char, 16384> piece{};
    const std::optional<std::size_t> got = socket_.receive(piece, deadline);
    // A wait that failed and a stream that ended (0 bytes) look the same to callers: no more
    // bytes.
    if (!got || *got == 0) return false;
    buffer_.append(piece.data(), *got);
    return true;
}

// Mostly just moves the offset. An erase shifts fewer bytes than were taken, which keeps its cost
// low, but it invalidates earlier views from buffered().
void StudioConnection::consume(std::size_t count) {
    start_ += count;
    // What was taken is dropped once it is most of the buffer.
    if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

Incoming StudioConnection::next_request() {
    // Both time limits count from here, so neither blank lines nor a head that trickles in byte by
    // byte can extend them.
    const Clock::time_point began = Clock::now();
    for (;;) {
        // Blank lines before a request line are passed over.
        while (buffered().starts_with("\r\n") || buffered().starts_with('\n')) consume(buffered().starts_with('\n') ? 1 : 2);
        const std::string_view bytes = buffered();
        const HeadEnd end = find_head_end(bytes);
        // Without a newline line_end is the number of bytes so far, so an endless request line is
        // refused too, and with 414 before the head limit can give 431.
        if (end.line_end > STUDIO_LINE_LIMIT) return {std::nullopt, Refusal{414, "The request's address is too long"}};
        if (end.blank_at != std::string_view::npos || bytes.size() > STUDIO_HEAD_LIMIT) {
            // A blank_at still at npos is above the limit as well, so an unfinished head that is
            // too large stops here and never reaches the parser. The 1 added is the request line.
            if (end.blank_at > STUDIO_HEAD_LIMIT || end.lines > MOST_HEADERS + 1) {
                return {std::nullopt, Refusal{431, "The request's headers are too long"}};
            }
            try {
                // The head is parsed before consume, which may erase the bytes this view points
                // to.
                Incoming incoming{parse_request_head(bytes.substr(0, end.blank_at)), std::nullopt};
                consume(end.after);
                StudioRequest& request = *incoming.request;
                framing_ = body_framing(request);
                expects_continue_ = request.version == "HTTP/1.1" && (framing_.chunked || framing_.length > 0) &&
                                    same_token_name(request.get_header_value("Expect"), "100-continue");
                body_started_ = body_whole_ = false;
                request.body_reader = [this](const BodyReceiver& receive) { return read_body(receive); };
                return incoming;
            } catch (const Refusal& refusal) {
                return {std::nullopt, refusal};
            }
        }
        // The first byte within the idle time, the whole head within the head time.
        if (!fill(began + (bytes.empty() ? STUDIO_IDLE_TIME : STUDIO_HEAD_TIME))) return {};
    }
}

std::optional<std::string> StudioConnection::body_line(std::size_t limit) {
    for (;;) {
        const std::size_t end = buffered().find('\n');
        if (end != std::string_view::npos) {
            // The limit counts a '\r' before the newline. The line is copied out below because
            // consume may move the buffer.
            if (end > limit) return std::nullopt;
            std::string line(buffered().substr(0, end));
            consume(end + 1);
            if (line.ends_with('\r')) line.pop_back();
            return line;
        }
        if (buffered().size() > limit || !fill(Clock::now() + STUDIO_BODY_WAIT)) return std::nullopt;
    }
}

bool StudioConnection::body_bytes(std::uint64_t count, const BodyReceiver& receive) {
    while (count > 0) {
        if (buffered().empty() && !fill(Clock::now() + STUDIO_BODY_WAIT)) return false;
        // Never more than count, so that bytes after the body stay buffered for whatever follows
        // it.
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered().size()));
        // The span points into buffer_ and holds only during this call. A piece at which the
        // receiver stops is consumed all the same.
        const bool more = receive(std::span<const char>(buffered().data(), size));
        consume(size);
        count -= size;
        if (!more) return false;
    }
    return true;
}

bool StudioConnection::read_body(const BodyReceiver& receive) {
    // The body can be read only once: a second call gives no bytes, just whether the first one got
    // it whole.
    if (body_started_) return body_whole_;
    body_started_ = true;
    // The interim answer goes out only when somebody wants the body, so a request refused on its
    // head alone never invites the upload.
    if (expects_continue_ && !answer({100, {}, {}, {}, false}, true, true)) return false;
    if (!framing_.chunked) {
        body_whole_ = body_bytes(framing_.length, receive);
        return body_whole_;
    }
    for (;;) {
        // A chunk's size in hexadecimal, perhaps with extensions after a ';', which are passed over.
        const std::optional<std::string> line = body_line(1024);
        if (!line) return false;
        const std::string_view digits = std::string_view(*line).substr(0, line->find(';'));
        // A line without digits gives npos + 1, which is 0, and is refused below.
        const std::size_t end = digits.find_last_not_of(" \t") + 1;
        std::uint64_t size = 0;
        const auto [stop, error] = std::from_chars(digits.data(), digits.data() + end, size, 16);
        // The number must fill the whole field and fit 64 bits: "1A;x=1" gives 26, while "1G"
        // stops early and is refused.
        if (end == 0 || error != std::errc() || stop != digits.data() + end) return false;
        if (size == 0) break;
        if (!body_bytes(size, receive)) return false;
        // The chunk's data must be followed directly by a line end; anything else means the stated
        // size was wrong.
        const std::optional<std::string> after = body_line(2);
        if (!after || !after->empty()) return false;
    }
    // Trailer lines, passed over, up to the blank line.
    for (std::size_t trailers = 0;; ++trailers) {
        const std::optional<std::string> line = body_line(STUDIO_LINE_LIMIT);
        // trailers counts the lines read before this one, so at most 100 may precede the blank
        // line.
        if (!line || trailers > MOST_HEADERS) return false;
        if (line->empty()) break;
    }
    body_whole_ = true;
    return true;
}

bool StudioConnection::finish_body(std::uint64_t limit) {
    // A body the handler began cannot be resumed; if it stopped early, the position in the stream
    // is no longer at a request's start.
    if (body_started_) return body_whole_;
    // A client waiting to be told to send its body is not asked for it.
    if (expects_continue_) return false;
    std::uint64_t left = limit;
    return read_body([&](std::span<const char> piece) {
        // With a limit of 10, pieces of 6 and 5 bytes stop at the second, as only 4 are left.
        if (piece.size() > left) return false;
        left -= piece.size();
        return true;
    });
}

bool StudioConnection::answer(const StudioResponse& response, bool head_only, bool keep) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason(response.status)) + "\r\n";
    if (response.status != 100) {
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        if (!response.type.empty()) head += "Content-Type: " + response.type + "\r\n";
        // The length is that of the full body even when head_only leaves the body out, as HTTP
        // allows for HEAD.
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    }
    head += "\r\n";
    const Deadline deadline = Clock::now() + SEND_TIME;
    return socket_.send(head, deadline) && (head_only || socket_.send(response.body, deadline));
}

void StudioConnection::close() {
    socket_.end_sending();
    // One deadline for the whole loop, so a client that keeps sending cannot prolong it.
    const Deadline deadline = Clock::now() + LINGER_TIME;
    std::array<char, 16384> piece{};
    for (;;) {
        const std::optional<std::size_t> got = socket_.receive(piece, deadline);
        if (!got || *got == 0) return;
    }
}

}  // namespace tolvane::tool
