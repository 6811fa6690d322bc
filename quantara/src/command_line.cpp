#include "quantara/command_line.hpp"

#include <charconv>
#include <cmath>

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

// The comma-separated fields of `text`, each one non-empty, or none.
std::optional<std::vector<std::string_view>> split_fields(std::string_view text, std::size_t count) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view field = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (field.empty()) return std::nullopt;
        fields.push_back(field);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != count) return std::nullopt;
    return fields;
}

[[noreturn]] void refuse_value(const SteeringOption& option, std::string_view value) {
    throw UsageError("Invalid " + std::string(option.name) + " " + tolvane::quote_bytes(value) + ": give " +
                         std::string(option.accepts),
                     false);
}

std::optional<Gravity> parse_gravity(std::string_view word) {
    const std::string lower = lower_case_for_matching(word);
    for (const auto& [name, gravity] : GRAVITY_WORDS) {
        if (lower == name) return gravity;
    }
    return std::nullopt;
}

std::optional<Window> parse_crop(std::string_view text) {
    const auto fields = split_fields(text, 4);
    if (!fields) return std::nullopt;
    std::array<std::uint32_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        if ((*fields)[i].front() == '+') return std::nullopt;
        const auto value = parse_unsigned((*fields)[i], 0xFFFFFFFFu);
        if (!value) return std::nullopt;
        values[i] = static_cast<std::uint32_t>(*value);
    }
    if (values[2] == 0 || values[3] == 0) return std::nullopt;
    return Window{values[0], values[1], values[2], values[3]};
}

std::optional<FocusPoint> parse_focus(std::string_view text) {
    const auto fields = split_fields(text, 2);
    if (!fields) return std::nullopt;
    const auto x = parse_decimal((*fields)[0]);
    const auto y = parse_decimal((*fields)[1]);
    if (!x || !y || *x > 1.0 || *y > 1.0) return std::nullopt;
    return FocusPoint{*x, *y};
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) noexcept {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole) || !digits(fraction) || (whole.empty() && fraction.empty())) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

const SteeringOption* find_steering_option(std::string_view name) noexcept {
    for (const SteeringOption& option : STEERING_OPTIONS) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

void apply_steering_option(const SteeringOption& option, std::string_view value, ConvertOptions& options) {
    const std::string_view name = option.name;
    if (name == "--no-orient") {
        options.orient = false;
    } else if (name == "--fit") {
        options.fit = true;
    } else if (name == "--crop") {
        const auto crop = parse_crop(value);
        if (!crop) refuse_value(option, value);
        options.crop = *crop;
    } else if (name == "--gravity") {
        const auto gravity = parse_gravity(value);
        if (!gravity) refuse_value(option, value);
        options.gravity = *gravity;
    } else if (name == "--focus") {
        const auto focus = parse_focus(value);
        if (!focus) refuse_value(option, value);
        options.gravity = Gravity::Focus;
        options.focus = *focus;
    } else if (name == "--border") {
        const auto border = parse_unsigned(value, 15);
        if (!border || value.front() == '+') refuse_value(option, value);
        options.border = static_cast<std::uint8_t>(*border);
    } else if (name == "--gamma") {
        const auto gamma = parse_decimal(value);
        if (!gamma || !(*gamma > 0.0) || *gamma > 10.0) refuse_value(option, value);
        options.tone.gamma = *gamma;
    } else {
        const auto percent = parse_decimal(value);
        if (!percent || *percent > 1000.0) refuse_value(option, value);
        if (name == "--brightness") options.tone.brightness = *percent;
        if (name == "--contrast") options.tone.contrast = *percent;
        if (name == "--saturation") options.tone.saturation = *percent;
    }
}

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
        } else if (const SteeringOption* option = find_steering_option(argument)) {
            std::string_view value;
            if (option->takes_value) {
                if (i + 1 == arguments.size()) {
                    throw UsageError("Option '" + std::string(option->name) + "' needs a value: " +
                                         std::string(option->accepts),
                                     false);
                }
                value = arguments[++i];
            }
            apply_steering_option(*option, value, options);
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
