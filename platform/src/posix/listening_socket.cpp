#include "listening_socket.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "failure.hpp"

namespace tolvane {

void make_listening_socket_exclusive(SocketNumber socket) noexcept {
    // SO_REUSEADDR on Linux lets a port in TIME_WAIT be bound again, never one that is listened on.
    const int yes = 1;
    setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string last_socket_error() { return describe_os_error(errno); }

}  // namespace tolvane
