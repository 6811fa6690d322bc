/*
 * Makes a token from random bytes and holds two stateless checks for a request, one of the token
 * it gives and one of its Host header.
 */
#include "studio_access.hpp"

#include <array>
#include <cctype>

#include "failure.hpp"
#include "random_bytes.hpp"

namespace tolvane::tool {

std::string random_token() {
    std::array<std::uint8_t, 16> bytes{};
    try {
        fill_random_bytes(bytes);
    } catch (const IoError& error) {
        throw Failure("Failed to make a token: " + std::string(error.description()), FATAL_STATUS);
    }
    std::string token;
    for (const std::uint8_t byte : bytes) {
        static constexpr char HEX[] = "0123456789abcdef";
        // The high half of the byte comes first, so 0xa7 becomes "a7" and 16 bytes give 32 digits.
        token += HEX[byte >> 4];
        token += HEX[byte & 15];
    }
    return token;
}

bool same_token(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    // Differing bits gather here and are tested only after the last character; an early return
    // would let the timing tell how many leading characters match.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference = static_cast<unsigned char>(difference | (given[i] ^ expected[i]));
    }
    return difference == 0;
}

bool is_own_host(std::string_view host, std::uint16_t port) {
    const std::string number = std::to_string(port);
    // Host names are compared without regard to case, as DNS does.
    const auto same_name = [&](std::string_view name) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(host[i])) != name[i]) return false;
        }
        return true;
    };
    for (const std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
        // The size test must come first, as same_name and host[name.size()] index host unchecked;
        // for port 8080, "localhost:8080" needs 9 + 1 + 4 = 14 characters.
        if (host.size() == name.size() + 1 + number.size() && same_name(name) && host[name.size()] == ':' &&
            host.ends_with(number)) {
            return true;
        }
    }
    return false;
}

}  // namespace tolvane::tool
