#include "parsing.hpp"

namespace tolvane {

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Once past `max` the value stays past it; stop growing so it cannot wrap.
        if (value <= max) value = value * 10 + digit;
    }
    if (value > max) return std::nullopt;
    return value;
}

std::string lower_case_for_matching(std::string_view word) {
    std::string lower;
    lower.reserve(word.size());
    for (std::size_t i = 0; i < word.size();) {
        const auto byte = static_cast<unsigned char>(word[i]);
        if (byte >= 'A' && byte <= 'Z') {
            lower += static_cast<char>(byte - 'A' + 'a');
            ++i;
        } else if (word.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A KELVIN SIGN
            lower += 'k';
            i += 3;
        } else if (word.substr(i, 2) == "\xC4\xB0") {  // U+0130 LATIN CAPITAL LETTER I WITH DOT ABOVE
            lower += "i\xCC\x87";
            i += 2;
        } else {
            lower += static_cast<char>(byte);
            ++i;
        }
    }
    return lower;
}

}  // namespace tolvane
