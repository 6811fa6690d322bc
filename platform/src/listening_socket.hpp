// A TCP server's sockets on the loopback address: the listening socket, on a port that is its
// alone, and the connections it takes, each wait on them bounded by a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

// When a wait on a connection gives up.
using Deadline = std::chrono::steady_clock::time_point;

// One connection taken by a ListeningSocket; closed when the object goes away.
class SocketConnection {
public:
    struct State;  // the system's side, opaque here
    explicit SocketConnection(std::unique_ptr<State> state) noexcept;
    SocketConnection(SocketConnection&&) noexcept;
    SocketConnection& operator=(SocketConnection&&) noexcept;
    ~SocketConnection();

    // Waits until `deadline` for bytes and moves up to buffer.size() of them into `buffer`: their
    // number, 0 when the peer has closed the connection or it failed, nothing when the deadline
    // passed first.
    std::optional<std::size_t> receive(std::span<char> buffer, Deadline deadline);
    // Sends all of `bytes`, each wait until `deadline`; false when the connection failed or the
    // deadline passed first.
    bool send(std::string_view bytes, Deadline deadline);
    // Sends the end of the stream after what was sent; the connection can still receive.
    void end_sending() noexcept;
    // The peer's IPv4 address, "a.b.c.d".
    const std::string& peer() const noexcept;

private:
    std::unique_ptr<State> state_;
};

// A socket listening on 127.0.0.1; closed when the object goes away.
class ListeningSocket {
public:
    // Listens at `port`, or a free port the system picks for 0. The port is this socket's alone
    // (no SO_REUSEPORT, and SO_EXCLUSIVEADDRUSE on Windows); one left in TIME_WAIT by an earlier
    // run may still be taken. Throws IoError.
    explicit ListeningSocket(std::uint16_t port);
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    ~ListeningSocket();

    std::uint16_t port() const noexcept;
    // Takes a connection that came within `wait`; nothing when none came or taking it failed.
    std::optional<SocketConnection> accept(std::chrono::milliseconds wait);

    struct State;  // the system's side, opaque here

private:
    std::unique_ptr<State> state_;
};

}  // namespace tolvane
