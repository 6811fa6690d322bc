#include "command_line.hpp"

#include <optional>

#include "failure.hpp"

namespace tolvane::tool {
namespace {

[[noreturn]] void refuse(const std::string& message) {
    throw Failure(message + "\n" + std::string(USAGE), USAGE_STATUS);
}

// A whole decimal number from `low` to `high`, digits only.
std::optional<std::uint32_t> parse_bounded(std::string_view text, std::uint32_t low, std::uint32_t high) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

struct Split {
    std::vector<std::string> paths;
    std::optional<std::string> scale;
    std::optional<std::string> gap;
    bool force = false;
};

// Separates the paths from the options that `command` takes.
Split split_arguments(const std::string& command, const std::vector<std::string>& arguments) {
    Split split;
    bool options_ended = false;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            split.paths.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if ((argument == "--scale" && command == "view") || (argument == "--gap" && command == "map")) {
            if (i + 1 == arguments.size()) refuse("Option " + argument + " needs a value");
            (argument == "--scale" ? split.scale : split.gap) = arguments[++i];
        } else if (argument == "--force" && command == "extract") {
            split.force = true;
        } else {
            refuse("Unknown option for " + command + ": " + argument);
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

}  // namespace

Command parse_command_line(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) refuse("No command given");
    const std::string& command = arguments[1];
    if (command == "help" || command == "--help" || command == "-h") return HelpCommand{};
    if (command != "view" && command != "list" && command != "extract" && command != "map") {
        refuse("Unknown command: " + command);
    }

    const Split split = split_arguments(command, arguments);
    if (command == "view") {
        expect_paths(command, split, 2);
        ViewCommand view{split.paths[0], split.paths[1]};
        if (split.scale) {
            const auto scale = parse_bounded(*split.scale, 1, MAX_SCALE);
            if (!scale) refuse("Invalid scale '" + *split.scale + "': give a whole number from 1 to 16");
            view.scale = *scale;
        }
        return view;
    }
    if (command == "list") {
        expect_paths(command, split, 1);
        return ListCommand{split.paths[0]};
    }
    if (command == "extract") {
        expect_paths(command, split, 2);
        return ExtractCommand{split.paths[0], split.paths[1], split.force};
    }
    expect_paths(command, split, 1);
    MapCommand map{split.paths[0]};
    if (split.gap) {
        const auto gap = parse_bounded(*split.gap, 1, MAX_GAP);
        if (!gap) refuse("Invalid gap '" + *split.gap + "': give a whole number from 1 to 65536");
        map.gap = *gap;
    }
    return map;
}

}  // namespace tolvane::tool
