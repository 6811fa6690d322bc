// The options of a listening socket, set before it is bound: the port is this socket's alone.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

// A socket as the system numbers it (a descriptor, or a SOCKET on Windows).
using SocketNumber = std::uintptr_t;

// Makes `socket` bind only to a port that no other socket listens on: no SO_REUSEPORT, and on
// Windows SO_EXCLUSIVEADDRUSE. A port left in TIME_WAIT by an earlier run may still be taken.
void make_listening_socket_exclusive(SocketNumber socket) noexcept;

// The description of the last failed socket call of this thread, "<message> (os error N)".
std::string last_socket_error();

}  // namespace tolvane
