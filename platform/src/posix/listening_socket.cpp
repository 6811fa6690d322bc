/*
 * Accepts TCP connections on the loopback interface and moves bytes over them under deadlines. The
 * waits in accept, receive and send go through ready, which polls one descriptor. A deadline is a
 * point on the steady clock, so retries share one allowance instead of starting it afresh.
 * Accepted sockets are non-blocking: when readiness proves stale, receive and send go back to
 * ready rather than block past the deadline.
 */
#include "listening_socket.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "failure.hpp"
#include "file_descriptor.hpp"

namespace tolvane {
namespace {

// Whether `fd` is ready for `events` before `deadline`; also true when poll fails otherwise than
// by an interruption, so that the call that follows reports the failure.
bool ready(int fd, short events, Deadline deadline) {
    for (;;) {
        // Rounded up, 0.3 ms left becomes 1 and not 0, which would make the loop spin. A deadline
        // passed by less than a millisecond gives 0, so one last poll still looks without waiting.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd wait{fd, events, 0};
        const int count = poll(&wait, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
        if (count > 0) return true;
        // A wait longer than INT_MAX milliseconds is cut to that, so poll can time out before the
        // deadline; the loop then waits for the rest.
        if (count == 0 && std::chrono::steady_clock::now() >= deadline) return false;
        if (count < 0 && errno != EINTR) return true;
    }
}

// Errors that leave the connection usable: the caller waits again instead of giving up.
bool would_block(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

struct SocketConnection::State {
    FileDescriptor fd;
    std::string peer;
};

SocketConnection::SocketConnection(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
SocketConnection::SocketConnection(SocketConnection&&) noexcept = default;
SocketConnection& SocketConnection::operator=(SocketConnection&&) noexcept = default;
// The moves and the destructor are defaulted here, after State is complete, because unique_ptr
// must see the whole type to delete it.
SocketConnection::~SocketConnection() = default;

// Empty means the deadline passed. Zero means the peer ended its sending or the connection failed;
// the two are not told apart.
std::optional<std::size_t> SocketConnection::receive(std::span<char> buffer, Deadline deadline) {
    for (;;) {
        if (!ready(state_->fd.get(), POLLIN, deadline)) return std::nullopt;
        const ssize_t got = recv(state_->fd.get(), buffer.data(), buffer.size(), 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (!would_block(errno)) return 0;
    }
}

// The view shrinks by what each call took, so a partial send resumes at the first unsent byte. On
// false, part of the bytes may already have gone out.
bool SocketConnection::send(std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        if (!ready(state_->fd.get(), POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL makes a connection closed by the peer an EPIPE error here instead of a
        // SIGPIPE.
        const ssize_t sent = ::send(state_->fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent == 0 || !would_block(errno)) {
            return false;
        }
    }
    return true;
}

// Closes the sending direction alone: the peer reads to the end, and receive can still take what
// it sends.
void SocketConnection::end_sending() noexcept { shutdown(state_->fd.get(), SHUT_WR); }

const std::string& SocketConnection::peer() const noexcept { return state_->peer; }

struct ListeningSocket::State {
    FileDescriptor fd;
    std::uint16_t port = 0;
};

ListeningSocket::ListeningSocket(std::uint16_t port) : state_(std::make_unique<State>()) {
    state_->fd = FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (state_->fd.get() < 0) throw IoError(describe_os_error(errno));
    // SO_REUSEADDR on Linux lets a port in TIME_WAIT be bound again, never one that is listened on.
    const int yes = 1;
    setsockopt(state_->fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: getsockname comes after bind, when the port is settled. Asked for port 0,
    // the system picks a free one, and this call writes it into the address.
    if (bind(state_->fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(state_->fd.get(), SOMAXCONN) != 0 ||
        getsockname(state_->fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw IoError(describe_os_error(errno));
    }
    state_->port = ntohs(address.sin_port);
}

ListeningSocket::~ListeningSocket() = default;

std::uint16_t ListeningSocket::port() const noexcept { return state_->port; }

std::optional<SocketConnection> ListeningSocket::accept(std::chrono::milliseconds wait) {
    const Deadline deadline = std::chrono::steady_clock::now() + wait;
    if (!ready(state_->fd.get(), POLLIN, deadline)) return std::nullopt;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int fd = accept4(state_->fd.get(), reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // Out of descriptors the listening socket stays ready: wait out the time rather than spin.
        if (!would_block(errno) && errno != ECONNABORTED) std::this_thread::sleep_until(deadline);
        return std::nullopt;
    }
    auto state = std::make_unique<SocketConnection::State>();
    state->fd = FileDescriptor(fd);
    // Answers go out as soon as they are written, not held back to be joined with more.
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // In host order the first part is the top byte: 0x7F000001 gives 127, 0, 0 and 1.
    const std::uint32_t peer = ntohl(address.sin_addr.s_addr);
    state->peer = std::to_string(peer >> 24) + "." + std::to_string((peer >> 16) & 255) + "." +
                  std::to_string((peer >> 8) & 255) + "." + std::to_string(peer & 255);
    return SocketConnection(std::move(state));
}

}  // namespace tolvane
