/*
 * Turns the words of a command line into ConvertOptions, matching each word against the OPTIONS
 * table. parse_command_line makes one pass: it hands steering options to apply_steering_option,
 * reads the fixed ones in its own switch and collects all other words as positional paths and
 * sizes. Steering values and dither modes are strict, a bad one throwing UsageError, while sizes,
 * key modes and thresholds fall back to a default. The small parsers return an empty optional for
 * text they refuse, and their caller decides what that means. The word lists in messages come from
 * the same tables the parsers search, so the two stay in step.
 */
#include "quantara/command_line.hpp"

#include <charconv>
#include <cmath>

#include "palette.hpp"
#include "text.hpp"

namespace quantara {
namespace {

// Positional sizes are never refused: text that parse_unsigned rejects gives the fallback.
std::uint32_t size_or_default(std::string_view text, std::uint32_t fallback) {
    const auto value = parse_unsigned(text, 0xFFFFFFFFu);
    return value ? static_cast<std::uint32_t>(*value) : fallback;
}

// Words joined as a message lists them: "a, b, c or d".
template <class Words, class Word>
std::string word_list(const Words& words, Word word) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
        list += word(words[i]);
    }
    return list;
}

// The comma-separated fields of `text`, each one non-empty, or none.
std::optional<std::vector<std::string_view>> split_fields(std::string_view text, std::size_t count) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // A trailing comma leaves start at the end of the text, where substr gives an empty field,
        // so "1,2," is refused just like "1,,2" or an empty text.
        const std::string_view field = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (field.empty()) return std::nullopt;
        fields.push_back(field);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Counted only after the whole text is split, so "1,2,3,4,5" is refused for a crop rather than
    // cut to its first four fields.
    if (fields.size() != count) return std::nullopt;
    return fields;
}

// Never returns, which is what lets callers dereference their optional right after the check that
// calls this.
[[noreturn]] void refuse_value(const OptionSpec& option, std::string_view value) {
    throw UsageError("Invalid " + std::string(option.name) + " " + tolvane::quote_bytes(value) + ": give " +
                         std::string(option.accepts),
                     false);
}

// Ignores case. "focus" is not among GRAVITY_WORDS, so Gravity::Focus is set only by the option
// that also brings a point.
std::optional<Gravity> parse_gravity(std::string_view word) {
    const std::string lower = lower_case_for_matching(word);
    for (const auto& [name, gravity] : GRAVITY_WORDS) {
        if (lower == name) return gravity;
    }
    return std::nullopt;
}

// Reads x, y, width and height in that order: "10,20,300,200" gives Window{10, 20, 300, 200}.
// Whether the rectangle fits the picture can't be checked here, as no picture size is known yet.
std::optional<Window> parse_crop(std::string_view text) {
    const auto fields = split_fields(text, 4);
    if (!fields) return std::nullopt;
    std::array<std::uint32_t, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        // front() relies on split_fields never handing back an empty field.
        if ((*fields)[i].front() == '+') return std::nullopt;
        const auto value = parse_unsigned((*fields)[i], 0xFFFFFFFFu);
        if (!value) return std::nullopt;
        values[i] = static_cast<std::uint32_t>(*value);
    }
    // The corner may be at 0, but a rectangle without width or height is refused.
    if (values[2] == 0 || values[3] == 0) return std::nullopt;
    return Window{values[0], values[1], values[2], values[3]};
}

std::optional<FocusPoint> parse_focus(std::string_view text) {
    const auto fields = split_fields(text, 2);
    if (!fields) return std::nullopt;
    const auto x = parse_decimal((*fields)[0]);
    const auto y = parse_decimal((*fields)[1]);
    // Only the upper bound needs a test, because parse_decimal takes no minus sign; 0 and 1
    // themselves are accepted.
    if (!x || !y || *x > 1.0 || *y > 1.0) return std::nullopt;
    return FocusPoint{*x, *y};
}

}  // namespace

// Accepts plain digits with at most one point: "2", "0.5" and ".5" pass, while "5.", "." and an
// empty text do not. A second point lands in the fraction and fails its digit test, as in "1.2.3".
std::optional<double> parse_decimal(std::string_view text) noexcept {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Tested before from_chars, which by itself would also read "-1", "1e3", "inf" and "nan".
    if (!digits(whole) || !digits(fraction) || (whole.empty() && fraction.empty())) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A digit string too long for a double's range reaches this point and is refused here.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string dither_mode_list() {
    return word_list(DITHER_MODES, [](DitherMode mode) { return dither_mode_word(mode); });
}

std::string key_mode_list() {
    return word_list(KEY_MODE_WORDS, [](const auto& entry) { return entry.first; });
}

// Gives the accepted words one by one, for options whose values form a fixed list; other kinds
// give an empty vector. Gravity includes both spellings of the centre.
std::vector<std::string> value_words(const OptionSpec& option) {
    std::vector<std::string> words;
    switch (option.kind) {
        case OptionKind::DitherMode:
            for (const DitherMode mode : DITHER_MODES) words.emplace_back(dither_mode_word(mode));
            break;
        case OptionKind::Transparent:
            for (const auto& entry : KEY_MODE_WORDS) words.emplace_back(entry.first);
            break;
        case OptionKind::Gravity:
            for (const auto& entry : GRAVITY_WORDS) words.emplace_back(entry.first);
            break;
        // The indices follow the size of PALETTE, while apply_steering_option checks against a
        // literal 15, so a change to one needs the other.
        case OptionKind::Border:
            for (std::size_t index = 0; index < PALETTE.size(); ++index) words.push_back(std::to_string(index));
            break;
        default: break;
    }
    return words;
}

const OptionSpec* find_option(std::string_view word) noexcept {
    for (const OptionSpec& option : OPTIONS) {
        // Without the test for an empty alias, an empty argument would match the first option that
        // has none. Option names are compared exactly, case included, unlike the words given as
        // values.
        if (option.name == word || (!option.alias.empty() && option.alias == word)) return &option;
    }
    return nullptr;
}

// Each value is parsed and checked before anything is stored, so a refused one leaves options
// unchanged. A repeated option overwrites the earlier one.
void apply_steering_option(const OptionSpec& option, std::string_view value, ConvertOptions& options) {
    switch (option.kind) {
        case OptionKind::NoOrient: options.orient = false; break;
        case OptionKind::Fit: options.fit = true; break;
        case OptionKind::Crop: {
            const auto crop = parse_crop(value);
            if (!crop) refuse_value(option, value);
            options.crop = *crop;
            break;
        }
        case OptionKind::Gravity: {
            const auto gravity = parse_gravity(value);
            if (!gravity) refuse_value(option, value);
            options.gravity = *gravity;
            break;
        }
        case OptionKind::Focus: {
            const auto focus = parse_focus(value);
            if (!focus) refuse_value(option, value);
            // Also replaces an earlier gravity; a later --gravity in turn overrides Focus, though
            // the point stays stored.
            options.gravity = Gravity::Focus;
            options.focus = *focus;
            break;
        }
        case OptionKind::Border: {
            const auto border = parse_unsigned(value, 15);
            // The order matters: front() is reached only for a value that parsed.
            if (!border || value.front() == '+') refuse_value(option, value);
            options.border = static_cast<std::uint8_t>(*border);
            break;
        }
        case OptionKind::Gamma: {
            const auto gamma = parse_decimal(value);
            // Zero is refused and 10 accepted.
            if (!gamma || !(*gamma > 0.0) || *gamma > 10.0) refuse_value(option, value);
            options.tone.gamma = *gamma;
            break;
        }
        case OptionKind::Brightness:
        case OptionKind::Contrast:
        case OptionKind::Saturation: {
            const auto percent = parse_decimal(value);
            // Unlike gamma, 0 is accepted here; the top is 1000 inclusive.
            if (!percent || *percent > 1000.0) refuse_value(option, value);
            if (option.kind == OptionKind::Brightness) options.tone.brightness = *percent;
            if (option.kind == OptionKind::Contrast) options.tone.contrast = *percent;
            if (option.kind == OptionKind::Saturation) options.tone.saturation = *percent;
            break;
        }
        case OptionKind::Dither:
        case OptionKind::DitherMode:
        case OptionKind::Transparent:
        case OptionKind::Threshold:
        case OptionKind::Nearest: break;  // the fixed options, read by each program in its own way
    }
}

// An unknown word means Alpha rather than an error, in contrast to parse_dither_mode, which leaves
// the refusal to its caller.
KeyMode parse_key_mode(std::string_view word) {
    const std::string lower = lower_case_for_matching(word);
    for (const auto& [name, mode] : KEY_MODE_WORDS) {
        if (lower == name) return mode;
    }
    return KeyMode::Alpha;
}

std::optional<DitherMode> parse_dither_mode(std::string_view word) {
    const std::string lower = lower_case_for_matching(word);
    for (const DitherMode mode : DITHER_MODES) {
        if (lower == dither_mode_word(mode)) return mode;
    }
    return std::nullopt;
}

// Returns nothing when fewer than two positional words were found. Options and positional words
// may be mixed in any order, since only the positional ones are counted.
std::optional<ConvertOptions> parse_command_line(const std::vector<std::string>& arguments) {
    ConvertOptions options;
    std::vector<std::string_view> positional;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const OptionSpec* option = find_option(argument);
        // Any word that OPTIONS doesn't hold lands here, even one that starts with dashes.
        if (option == nullptr) {
            positional.push_back(argument);
            continue;
        }
        if (is_steering(option->kind)) {
            std::string_view value;
            if (option->takes_value()) {
                if (i + 1 == arguments.size()) {
                    throw UsageError("Option '" + std::string(option->name) + "' needs a value: " +
                                         std::string(option->accepts),
                                     false);
                }
                // The next word is taken as the value whatever it looks like, so "--gravity --fit"
                // tries "--fit" as a gravity and is refused.
                value = arguments[++i];
            }
            apply_steering_option(*option, value, options);
            continue;
        }
        // A fixed option without its value ends the reading of the line.
        if (option->takes_value() && i + 1 == arguments.size() && option->kind != OptionKind::DitherMode) break;
        // The check above ensures a word follows for the cases that read arguments[++i] directly;
        // DitherMode is exempt from it because it reports a missing mode itself.
        switch (option->kind) {
            case OptionKind::Dither: options.dither_mode = DitherMode::Classic; break;
            case OptionKind::DitherMode: {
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
                break;
            }
            case OptionKind::Nearest: options.nearest = true; break;
            case OptionKind::Transparent: options.key_mode = parse_key_mode(arguments[++i]); break;
            case OptionKind::Threshold: {
                const auto value = parse_unsigned(arguments[++i], 255);
                // A value that is unreadable or above 255, such as "300", sets the default, even
                // over a threshold given earlier.
                options.threshold = value ? static_cast<std::uint8_t>(*value) : DEFAULT_THRESHOLD;
                break;
            }
            default: break;
        }
    }
    // Derived after the loop because --dither and --dither-mode write the same field and the last
    // one wins.
    options.dither = options.dither_mode == DitherMode::Classic;
    if (positional.size() < 2) return std::nullopt;
    options.input_path = positional[0];
    options.output_path = positional[1];
    // With only a width given, the height keeps its initial value from ConvertOptions; positional
    // words after the fourth are ignored.
    if (positional.size() > 2) options.target_w = size_or_default(positional[2], DEFAULT_TARGET_W);
    if (positional.size() > 3) options.target_h = size_or_default(positional[3], DEFAULT_TARGET_H);
    return options;
}

}  // namespace quantara
