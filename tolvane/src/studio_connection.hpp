// One client's connection to the studio as HTTP/1.1: requests read one after another from the
// bytes received (pipelined ones in order), each within a time limit, and the answers written.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listening_socket.hpp"
#include "studio_framing.hpp"
#include "studio_refusal.hpp"
#include "studio_request.hpp"

namespace tolvane::tool {

// How long a connection may wait for a request's first byte: the keep-alive time.
inline constexpr std::chrono::seconds STUDIO_IDLE_TIME{2};
// How long a request's head (its request line and headers) may take to come whole, counted from
// when the wait for it began; a connection slower than that is closed.
inline constexpr std::chrono::seconds STUDIO_HEAD_TIME{5};
// How long each wait for more of a body may take.
inline constexpr std::chrono::seconds STUDIO_BODY_WAIT{2};
// The longest request line, and head, that is read: 414 and 431 above them.
inline constexpr std::size_t STUDIO_LINE_LIMIT = 8192;
inline constexpr std::size_t STUDIO_HEAD_LIMIT = 16384;

// An answer: its status, type and body, and headers of its own.
struct StudioResponse {
    int status = 200;
    std::string type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool close = false;  // the connection ends after it
};

// What came next on a connection: a request, or a head that is refused (the connection ends after
// the answer), or neither when the connection ended, stayed idle or sent its head too slowly.
struct Incoming {
    std::optional<StudioRequest> request;
    std::optional<Refusal> refusal;
};

class StudioConnection {
public:
    explicit StudioConnection(SocketConnection socket) : socket_(std::move(socket)) {}
    StudioConnection(const StudioConnection&) = delete;
    StudioConnection& operator=(const StudioConnection&) = delete;

    // The next request, its body delimited as `body_framing` says and read through its
    // body_reader, which stays valid until the next call. A refused head ends the connection.
    Incoming next_request();
    // Reads and drops what the handler left of the current request's body; false when it cannot be
    // read whole, is longer than `limit`, or the client waits to be asked for it: the connection
    // must end after the answer.
    bool finish_body(std::uint64_t limit);
    // Writes `response` (without its body for a HEAD request), saying whether the connection is
    // kept; false when the client did not take it.
    bool answer(const StudioResponse& response, bool head_only, bool keep);
    // Ends the connection after an answer: the end of the stream is sent, and what the client still
    // sends is read and dropped for a while, so that its last bytes do not reset the connection
    // before it has read the answer.
    void close();

private:
    // Receives more bytes into the buffer, waiting until `deadline`; false when none came.
    bool fill(Deadline deadline);
    std::string_view buffered() const { return std::string_view(buffer_).substr(start_); }
    void consume(std::size_t count);
    // The next line of the body (a chunk's size or a trailer), without its CRLF; nothing when it
    // does not come within the wait or is longer than `limit`.
    std::optional<std::string> body_line(std::size_t limit);
    // Gives the next `count` bytes of the body to `receive`; false when they did not come or it
    // stopped.
    bool body_bytes(std::uint64_t count, const BodyReceiver& receive);
    bool read_body(const BodyReceiver& receive);

    SocketConnection socket_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the bytes not yet taken begin in buffer_
    // The current request's body.
    BodyFraming framing_;
    bool expects_continue_ = false;  // the client waits for "100 Continue" before it sends the body
    bool body_started_ = false;
    bool body_whole_ = false;
};

}  // namespace tolvane::tool
