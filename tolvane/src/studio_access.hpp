// Who the studio answers: a request must name this server as its Host and carry the token that
// the studio printed with its address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::tool {

// 32 random hexadecimal digits. Throws tolvane::Failure (status 101) when the system gives no
// random bytes.
std::string random_token();

// Whether two tokens are equal, in a time that depends only on their lengths.
bool same_token(std::string_view given, std::string_view expected);

// Whether `host` (a request's Host header) names this server: "127.0.0.1:<port>" or
// "localhost:<port>", the name in any case.
bool is_own_host(std::string_view host, std::uint16_t port);

}  // namespace tolvane::tool
