/*
 * Accepts TCP connections on the loopback address and moves bytes over them with a deadline on
 * each wait. ListeningSocket binds and listens in its constructor; accept then hands out a
 * SocketConnection that owns its own socket and the peer's address as text. Accepting, receiving
 * and sending all wait in ready() first and make the socket call afterwards. Setup failures throw
 * IoError, whereas timeouts and failures on a connection come back as return values.
 */
#include "listening_socket.hpp"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <thread>
#include <utility>

#include "failure.hpp"

namespace tolvane {
namespace {

// A socket with one owner, closed when the object goes away.
class OwnedSocket {
public:
    explicit OwnedSocket(SOCKET socket = INVALID_SOCKET) noexcept : socket_(socket) {}
    OwnedSocket(OwnedSocket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    // Swapping leaves the previous socket with `other`, whose destructor closes it; assigning an
    // object to itself changes nothing.
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        std::swap(socket_, other.socket_);
        return *this;
    }
    ~OwnedSocket() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    }
    SOCKET get() const noexcept { return socket_; }

private:
    SOCKET socket_;
};

// Whether `socket` is ready for `events` before `deadline`; also true when the wait fails, so
// that the call that follows reports the failure.
bool ready(SOCKET socket, SHORT events, Deadline deadline) {
    for (;;) {
        // Rounded up, so that 0.3 ms left becomes a 1 ms wait and not a run of zero-length polls.
        // A deadline reached just now gives 0 and still gets one poll without waiting; one missed
        // by a full millisecond or more returns false at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        WSAPOLLFD wait{socket, events, 0};
        // WSAPoll takes an INT of milliseconds, so a longer wait is cut to INT_MAX and the loop
        // goes on with the rest.
        const int count = ::WSAPoll(&wait, 1, static_cast<INT>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
        if (count != 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

// Winsock, started once for the process.
void start_winsock() {
    // The static keeps the first result: after a failed start, every later call throws the same
    // error. WSAStartup returns its error code directly, not through WSAGetLastError.
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) throw IoError(describe_os_error(started));
}

}  // namespace

struct SocketConnection::State {
    OwnedSocket socket;
    std::string peer;
};

// The special members are defined here, where State is complete, because unique_ptr needs the full
// type to delete it.
SocketConnection::SocketConnection(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
SocketConnection::SocketConnection(SocketConnection&&) noexcept = default;
SocketConnection& SocketConnection::operator=(SocketConnection&&) noexcept = default;
SocketConnection::~SocketConnection() = default;

// Returns nothing when the deadline passes, and 0 both when the peer has ended its sending and
// when the connection fails. A socket that polled ready but has no data after all is waited for
// again, under the same deadline.
std::optional<std::size_t> SocketConnection::receive(std::span<char> buffer, Deadline deadline) {
    for (;;) {
        if (!ready(state_->socket.get(), POLLRDNORM, deadline)) return std::nullopt;
        const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
        const int got = ::recv(state_->socket.get(), buffer.data(), size, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return 0;
    }
}

// True only once all bytes are handed to the system. After false, part of them may already have
// gone out, and the caller is not told how many.
bool SocketConnection::send(std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        if (!ready(state_->socket.get(), POLLWRNORM, deadline)) return false;
        const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        const int sent = ::send(state_->socket.get(), bytes.data(), size, 0);
        if (sent > 0) {
            // A send may take fewer bytes than offered; the rest goes round again, still under the
            // one deadline.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent == 0 || ::WSAGetLastError() != WSAEWOULDBLOCK) {
            return false;
        }
    }
    return true;
}

// Ends only the outgoing direction: the peer sees the end of the stream, while receive can still
// read what it sends.
void SocketConnection::end_sending() noexcept { ::shutdown(state_->socket.get(), SD_SEND); }

const std::string& SocketConnection::peer() const noexcept { return state_->peer; }

struct ListeningSocket::State {
    OwnedSocket socket;
    std::uint16_t port = 0;
};

ListeningSocket::ListeningSocket(std::uint16_t port) : state_(std::make_unique<State>()) {
    start_winsock();
    state_->socket = OwnedSocket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (state_->socket.get() == INVALID_SOCKET) throw IoError(describe_os_error(::WSAGetLastError()));
    // SO_REUSEADDR would let another socket take the port over: only the exclusive option is set.
    const BOOL yes = TRUE;
    ::setsockopt(state_->socket.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // getsockname overwrites `address` with the bound one: for port 0 the system picks a free
    // port, and port() reports that choice.
    if (::bind(state_->socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state_->socket.get(), SOMAXCONN) != 0 ||
        ::getsockname(state_->socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw IoError(describe_os_error(::WSAGetLastError()));
    }
    state_->port = ::ntohs(address.sin_port);
}

ListeningSocket::~ListeningSocket() = default;

std::uint16_t ListeningSocket::port() const noexcept { return state_->port; }

// Nothing returned does not always mean that `wait` has run out: a connection reset before it
// could be accepted returns early.
std::optional<SocketConnection> ListeningSocket::accept(std::chrono::milliseconds wait) {
    const Deadline deadline = std::chrono::steady_clock::now() + wait;
    if (!ready(state_->socket.get(), POLLRDNORM, deadline)) return std::nullopt;
    sockaddr_in address{};
    int length = sizeof address;
    OwnedSocket socket(::accept(state_->socket.get(), reinterpret_cast<sockaddr*>(&address), &length));
    if (socket.get() == INVALID_SOCKET) {
        // Out of sockets the listening socket stays ready: wait out the time rather than spin.
        if (::WSAGetLastError() != WSAEWOULDBLOCK && ::WSAGetLastError() != WSAECONNRESET) {
            std::this_thread::sleep_until(deadline);
        }
        return std::nullopt;
    }
    // Waits are made by polling: no call on the connection blocks past its deadline.
    u_long non_blocking = 1;
    ::ioctlsocket(socket.get(), static_cast<long>(FIONBIO), &non_blocking);
    // Answers go out as soon as they are written, not held back to be joined with more.
    const BOOL yes = TRUE;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    auto state = std::make_unique<SocketConnection::State>();
    state->socket = std::move(socket);
    const std::uint32_t peer = ::ntohl(address.sin_addr.s_addr);
    state->peer = std::to_string(peer >> 24) + "." + std::to_string((peer >> 16) & 255) + "." +
                  std::to_string((peer >> 8) & 255) + "." + std::to_string(peer & 255);
    return SocketConnection(std::move(state));
}

}  // namespace tolvane
