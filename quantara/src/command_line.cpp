#include "command_line.hpp"

#include "text.hpp"

namespace quantara {
namespace {

constexpr std::uint32_t DEFAULT_TARGET_W = 320;
constexpr std::uint32_t DEFAULT_TARGET_H = 144;
constexpr std::uint8_t DEFAULT_THRESHOLD = 10;

std::uint32_t size_or_default(std::string_view text, std::uint32_t fallback) {
    const auto value = parse_unsigned(text, 0xFFFFFFFFu);
    return value ? static_cast<std::uint32_t>(*value) : fallback;
}

// "none, classic, linear or ordered".
std::string dither_mode_list() {
    std::string list;
    for (std::size_t i = 0; i < DITHER_MODES.size(); ++i) {
        if (i > 0) list += i + 1 == DITHER_MODES.size() ? " or " : ", ";
        list += dither_mode_word(DITHER_MODES[i]);
    }
    return list;
}

}  // namespace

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

KeyMode parse_key_mode(std::string_view word) {
    const std::string lower = lower_case_for_matching(word);
    if (lower == "black") return KeyMode::Black;
    if (lower == "white") return KeyMode::White;
    if (lower == "none") return KeyMode::None;
    return KeyMode::Alpha;
}

std::optional<DitherMode> parse_dither_mode(std::string_view word) {
    const std::string lower = lower_case_for_matching(word);
    for (const DitherMode mode : DITHER_MODES) {
        if (lower == dither_mode_word(mode)) return mode;
    }
    return std::nullopt;
}

std::optional<ConvertOptions> parse_command_line(const std::vector<std::string>& arguments) {
    ConvertOptions options;
    std::vector<std::string_view> positional;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-d" || argument == "--dither") {
            options.dither_mode = DitherMode::Classic;
        } else if (argument == "--dither-mode") {
            if (i + 1 == arguments.size()) {
                throw UsageError("Option '--dither-mode' needs a mode: " + dither_mode_list());
            }
            const std::string& word = arguments[++i];
            const auto mode = parse_dither_mode(word);
            if (!mode) {
                throw UsageError("Unknown dither mode " + tolvane::quote_bytes(word) + ": choose " +
                                 dither_mode_list());
            }
            options.dither_mode = *mode;
        } else if (argument == "-n" || argument == "--nearest") {
            options.nearest = true;
        } else if (argument == "-t" || argument == "--transparent") {
            if (i + 1 == arguments.size()) break;
            options.key_mode = parse_key_mode(arguments[++i]);
        } else if (argument == "--threshold") {
            if (i + 1 == arguments.size()) break;
            const auto value = parse_unsigned(arguments[++i], 255);
            options.threshold = value ? static_cast<std::uint8_t>(*value) : DEFAULT_THRESHOLD;
        } else {
            positional.push_back(argument);
        }
    }
    options.dither = options.dither_mode == DitherMode::Classic;
    if (positional.size() < 2) return std::nullopt;
    options.input_path = positional[0];
    options.output_path = positional[1];
    if (positional.size() > 2) options.target_w = size_or_default(positional[2], DEFAULT_TARGET_W);
    if (positional.size() > 3) options.target_h = size_or_default(positional[3], DEFAULT_TARGET_H);
    return options;
}

}  // namespace quantara
