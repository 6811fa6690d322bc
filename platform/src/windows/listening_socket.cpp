#include "listening_socket.hpp"

#include <winsock2.h>
#include <windows.h>

#include "failure.hpp"

namespace tolvane {

void make_listening_socket_exclusive(SocketNumber socket) noexcept {
    // SO_REUSEADDR would let another socket take the port over: only the exclusive option is set.
    const BOOL yes = TRUE;
    setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

std::string last_socket_error() { return describe_os_error(WSAGetLastError()); }

}  // namespace tolvane
