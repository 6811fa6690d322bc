/*
 * Turns the words of a command line into one of the command types, or throws a Failure that
 * carries the usage status. parse_command_line settles version and help first, looks up the
 * command and lets split_arguments sort the rest into paths and known options. The branch for the
 * command then checks the number of paths and reads the values; preview has a function of its own
 * because its options also go into quantara's settings. Paths are passed on as written.
 */
#include "command_line.hpp"

#include <algorithm>
#include <optional>

#include "failure.hpp"
#include "pak_reader.hpp"
#include "parsing.hpp"

#ifndef TOLVANE_VERSION
#error "TOLVANE_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace tolvane::tool {
namespace {

// Does not return, which is why callers use a value after it without another check and
// key_mode_or_refuse can end in a call to it. The message is passed without its full stop, as the
// hint is joined to it here.
[[noreturn]] void refuse(const std::string& message) {
    throw Failure(message + ". Try 'tolvane --help'.", USAGE_STATUS);
}

// A word from the command line as messages show it.
std::string shown(std::string_view word) {
    std::string text = "'";
    text += display_name(word);
    text += '\'';
    return text;
}

// A whole decimal number from `low` to `high`, digits only.
std::optional<std::uint32_t> parse_bounded(std::string_view text, std::uint32_t low, std::uint32_t high) {
    // Nine digits fit in 32 bits (999999999 at most), so the sum below cannot overflow; longer
    // text is refused even when the extra digits are only leading zeros.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::uint32_t bounded_or_refuse(std::string_view what, const std::string& text, std::uint32_t low, std::uint32_t high) {
    const auto value = parse_bounded(text, low, high);
    if (!value) {
        refuse("Invalid " + std::string(what) + " " + shown(text) + ": give a whole number from " +
               std::to_string(low) + " to " + std::to_string(high));
    }
    return *value;
}

// The arguments after the command word: its paths in order, and each option given, by its long
// name, with its value ("" for a flag) in the order given.
struct Split {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> options;
};

Split split_arguments(const CommandSpec& command, const std::vector<std::string>& arguments) {
    const std::vector<CommandOption> known = options_of(command);
    Split split;
    bool options_ended = false;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is a path, as is everything after "--". A word like "-5" counts as an option,
        // so a path of that name has to follow "--".
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            split.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // Only long options take "=": "--scale=3" is split at position 7 into "--scale" and "3",
        // while "-x=3" is looked up whole. With no "=", the substr up to npos gives the whole
        // word.
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const auto rule = std::find_if(known.begin(), known.end(), [&](const CommandOption& option) {
            return option.name == name || (!option.alias.empty() && option.alias == name);
        });
        if (rule == known.end()) refuse("Unknown option for " + std::string(command.word) + ": " + shown(name));
        // An option given by its alias is stored under the long name, so later code has one name
        // to look for.
        const std::string long_name(rule->name);
        if (!rule->takes_value()) {
            if (equals != std::string::npos) refuse("Option " + long_name + " takes no value");
            split.options.emplace_back(long_name, "");
        } else if (equals != std::string::npos) {
            split.options.emplace_back(long_name, argument.substr(equals + 1));
        } else {
            // The next word is the value whatever it looks like, even "--" or another option; ++i
            // keeps it from being read again as an argument.
            if (i + 1 == arguments.size()) refuse("Option " + long_name + " needs a value");
            split.options.emplace_back(long_name, arguments[++i]);
        }
    }
    return split;
}

void expect_paths(const std::string& command, const Split& split, std::size_t count) {
    if (split.paths.size() != count) {
        refuse("The " + command + " command takes " + std::to_string(count) + (count == 1 ? " path" : " paths") +
               ", not " + std::to_string(split.paths.size()));
    }
}

// A number as quantara reads one (an optional "+", then digits), from `low` to `high`.
std::uint32_t quantara_number_or_refuse(std::string_view what, const std::string& text, std::uint32_t low,
                                        std::uint32_t high) {
    const auto value = parse_unsigned(text, high);
    if (!value || *value < low) {
        refuse("Invalid " + std::string(what) + " " + shown(text) + ": give a whole number from " +
               std::to_string(low) + " to " + std::to_string(high));
    }
    return static_cast<std::uint32_t>(*value);
}

quantara::KeyMode key_mode_or_refuse(const std::string& word) {
    // The word is folded before the comparison, so the names in KEY_MODE_WORDS must be in lower
    // case to match.
    const std::string lower = lower_case_for_matching(word);
    for (const auto& [name, mode] : quantara::KEY_MODE_WORDS) {
        if (lower == name) return mode;
    }
    refuse("Unknown key mode " + shown(word) + ": choose " + quantara::key_mode_list());
}

// The target sizes arrive among the paths: "preview a.png b.png 320 200" has four, the third being
// the width and the fourth the height. A height therefore cannot be given without a width.
PreviewCommand preview_command(const Split& split) {
    if (split.paths.size() < 2 || split.paths.size() > 4) {
        refuse("The preview command takes a picture, an output and at most two target sizes, not " +
               std::to_string(split.paths.size()) + (split.paths.size() == 1 ? " path" : " paths"));
    }
    PreviewCommand preview{split.paths[0], split.paths[1], {}, 1, false, false};
    ConversionSettings& settings = preview.settings;
    if (split.paths.size() > 2) settings.target_w = quantara_number_or_refuse("target width", split.paths[2], 1, 65535);
    if (split.paths.size() > 3)
        settings.target_h = quantara_number_or_refuse("target height", split.paths[3], 1, 65535);
    // Options are applied in the order given, so of two that set the same thing the last one wins:
    // the plain dither flag after a dither mode sets Classic. Each number or word is checked as it
    // comes, even one that a later option replaces.
    for (const auto& [name, value] : split.options) {
        if (name == "--scale") {
            preview.scale = bounded_or_refuse("scale", value, 1, MAX_SCALE);
        } else if (name == "--compare") {
            preview.compare = true;
        } else if (name == "--force") {
            preview.force = true;
        } else if (const quantara::OptionSpec* option = quantara::find_option(name)) {
            switch (option->kind) {
                case quantara::OptionKind::Dither: settings.dither_mode = quantara::DitherMode::Classic; break;
                case quantara::OptionKind::DitherMode: {
                    const auto mode = quantara::parse_dither_mode(value);
                    if (!mode) refuse("Unknown dither mode " + shown(value) + ": choose " + quantara::dither_mode_list());
                    settings.dither_mode = *mode;
                    break;
                }
                case quantara::OptionKind::Transparent: settings.key_mode = key_mode_or_refuse(value); break;
                case quantara::OptionKind::Threshold:
                    settings.threshold = static_cast<std::uint8_t>(quantara_number_or_refuse("threshold", value, 0, 255));
                    break;
                case quantara::OptionKind::Nearest: settings.nearest = true; break;
                default:
                    try {
                        quantara::apply_steering_option(*option, value, settings);
                    } catch (const quantara::UsageError& error) {
                        // quantara's error becomes a Failure, so it ends with tolvane's hint and
                        // the usage status like the other refusals.
                        refuse(error.what());
                    }
            }
        }
    }
    return preview;
}

}  // namespace

std::string_view version() { return TOLVANE_VERSION; }

Command parse_command_line(const std::vector<std::string>& arguments) {
    // The first argument is the program's name, so fewer than two means that no command was given.
    if (arguments.size() < 2) return NoCommand{};
    const std::string& command = arguments[1];
    if (command == "--version") return VersionCommand{};
    if (command == "help" || command == "--help" || command == "-h") {
        // An unknown word after help is not refused: "help nosuch" gives the general help.
        if (arguments.size() > 2 && find_command(arguments[2]) != nullptr) return HelpCommand{arguments[2]};
        return HelpCommand{};
    }
    const CommandSpec* command_spec = find_command(command);
    if (command_spec == nullptr) refuse("Unknown command: " + shown(command));

    // Asking for help wins over anything else on the line, even what would be refused.
    for (std::size_t i = 2; i < arguments.size() && arguments[i] != "--"; ++i) {
        // The scan stops at "--", after which "--help" is a path. It does not know which options
        // take values, so "view a b --scale --help" gives help too.
        if (arguments[i] == "--help" || arguments[i] == "-h") return HelpCommand{command};
    }
    const Split split = split_arguments(*command_spec, arguments);
    // Gives the value from the last time an option was given: with "--gap 2 --gap 5" it is "5". A
    // flag is stored with the value "", so has_value tells whether it was given.
    const auto value_of = [&split](std::string_view name) -> std::optional<std::string> {
        std::optional<std::string> last;
        for (const auto& [option, value] : split.options) {
            if (option == name) last = value;
        }
        return last;
    };

    if (command == "view") {
        expect_paths(command, split, 2);
        ViewCommand view{split.paths[0], split.paths[1]};
        if (const auto scale = value_of("--scale")) view.scale = bounded_or_refuse("scale", *scale, 1, MAX_SCALE);
        view.transparent = value_of("--transparent").has_value();
        view.force = value_of("--force").has_value();
        return view;
    }
    if (command == "preview") return preview_command(split);
    if (command == "info") {
        if (split.paths.empty()) refuse("The info command takes at least 1 path, not 0");
        return InfoCommand{split.paths};
    }
    if (command == "list") {
        expect_paths(command, split, 1);
        return ListCommand{split.paths[0]};
    }
    if (command == "extract") {
        expect_paths(command, split, 2);
        return ExtractCommand{split.paths[0], split.paths[1], value_of("--force").has_value(),
                              value_of("--verbose").has_value()};
    }
    if (command == "studio") {
        if (split.paths.size() > 1) {
            refuse("The studio command takes at most 1 path, not " + std::to_string(split.paths.size()));
        }
        StudioCommand studio;
        if (!split.paths.empty()) studio.source = split.paths[0];
        // 0 is let through as a port; the upper limit makes the cast to 16 bits lossless.
        if (const auto port = value_of("--port")) studio.port = static_cast<std::uint16_t>(bounded_or_refuse("port", *port, 0, 65535));
        if (const auto out = value_of("--out")) studio.out = *out;
        return studio;
    }
    if (command == "build") {
        expect_paths(command, split, 0);
        BuildCommand build;
        if (const auto file = value_of("--file")) build.file = *file;
        if (const auto jobs = value_of("--jobs")) build.jobs = bounded_or_refuse("number of jobs", *jobs, 1, MAX_JOBS);
        build.dry_run = value_of("--dry-run").has_value();
        build.always = value_of("--always").has_value();
        return build;
    }
    // The branches above have all returned, so what is left is read as map. A command added to the
    // table needs its own branch before this line, or it would be taken for map.
    expect_paths(command, split, 1);
    MapCommand map{split.paths[0]};
    if (const auto gap = value_of("--gap")) map.gap = bounded_or_refuse("gap", *gap, 1, MAX_GAP);
    return map;
}

}  // namespace tolvane::tool
