// How the studio takes connections: each served on a thread of its own from a fixed number of
// them, and a bound on the connections one client address holds at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "listening_socket.hpp"

namespace tolvane::tool {

// The connections served at once, by as many threads: idle or slow clients included.
inline constexpr std::size_t STUDIO_CONNECTION_THREADS = 64;
// The connections served at once from one address.
inline constexpr std::size_t STUDIO_CONNECTIONS_PER_CLIENT = 16;

// Takes connections on `socket` until `stopping` holds and hands each to `serve` on one of
// STUDIO_CONNECTION_THREADS threads; a connection beyond that many, or beyond
// STUDIO_CONNECTIONS_PER_CLIENT from its address, goes to `turn_away` at once instead. Returns
// once every connection served has ended.
void serve_connections(ListeningSocket& socket, const std::atomic<bool>& stopping,
                       const std::function<void(SocketConnection&)>& serve,
                       const std::function<void(SocketConnection&)>& turn_away);

}  // namespace tolvane::tool
