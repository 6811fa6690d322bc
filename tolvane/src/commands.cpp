/*
 * Builds the usage texts and option lists from the COMMANDS table and quantara's OPTIONS. usage_of
 * looks a word up with find_command and gives that command's full text, or a short entry for every
 * command when nothing matches. A full text takes its options from options_of, which joins both
 * tables, and lays them out in columns. Each call builds its strings afresh from constant tables,
 * so no state is kept between calls.
 */
#include "commands.hpp"

#include <algorithm>

#include "quantara/command_line.hpp"

namespace tolvane::tool {
namespace {

// Where the descriptions of a command's options begin, after the two blanks of the indent.
constexpr std::size_t MIN_OPTION_COLUMN = 17;

// "-v, --verbose", "--gap N": an option as its usage line begins.
std::string option_words(const CommandOption& option) {
    // The alias comes first, and the comma is added only when there is one. A flag ends after its
    // name.
    std::string words(option.alias);
    if (!words.empty()) words += ", ";
    words += option.name;
    if (option.takes_value()) {
        words += ' ';
        words += option.value_name;
    }
    return words;
}

// One line per option (more where its description goes on), descriptions in one column.
std::string option_lines(const std::vector<CommandOption>& options) {
    std::size_t column = MIN_OPTION_COLUMN;
    // The widest option decides the column, with at least three blanks after it. In `build`, "-f,
    // --file FILE" has 15 characters, so the column becomes 18 instead of the minimum 17.
    for (const CommandOption& option : options) column = std::max(column, option_words(option).size() + 3);
    std::string lines;
    for (const CommandOption& option : options) {
        std::string words = option_words(option);
        words.resize(column, ' ');
        lines += "\n  ";
        lines += words;
        for (const char c : option.help) {
            lines += c;
            // A description that goes on must start under its first line, so the padding adds the
            // two blanks of the indent to the column.
            if (c == '\n') lines += std::string(column + 2, ' ');
        }
    }
    return lines;
}

// A command's line in the usage of every command: its paths, and its options unless it takes
// quantara's many.
std::string overview_line(const CommandSpec& command) {
    std::string line = "  tolvane ";
    line += command.word;
    line += ' ';
    line += command.paths;
    if (command.converts) {
        line += " [options]";
    } else {
        for (const CommandOption& option : command.options) {
            line += " [";
            // The short form is preferred to save room: `build` shows "[-f FILE] [-j N]
            // [--dry-run] [--always]".
            line += option.alias.empty() ? option.name : option.alias;
            if (option.takes_value()) {
                line += ' ';
                line += option.value_name;
            }
            line += ']';
        }
    }
    line += "\n      ";
    line += command.summary;
    line += '\n';
    return line;
}

std::string command_usage(const CommandSpec& command) {
    const std::vector<CommandOption> options = options_of(command);
    std::string usage = "Usage: tolvane ";
    usage += command.word;
    usage += ' ';
    usage += command.paths;
    if (!options.empty()) usage += " [options]";
    usage += '\n';
    usage += command.description;
    // Each option line brings its own leading newline, so a command without options gets no blank
    // line here.
    usage += option_lines(options);
    if (!command.notes.empty()) {
        usage += '\n';
        usage += command.notes;
    }
    return usage;
}

}  // namespace

const CommandSpec* find_command(std::string_view word) noexcept {
    const auto found = std::find_if(COMMANDS.begin(), COMMANDS.end(),
                                    [word](const CommandSpec& command) { return command.word == word; });
    // The pointer leads into the constant table, so it stays valid for the whole run and must not
    // be freed.
    return found == COMMANDS.end() ? nullptr : &*found;
}

std::vector<CommandOption> conversion_options() {
    std::vector<CommandOption> options;
    for (const quantara::OptionSpec& option : quantara::OPTIONS) {
        // No value of quantara's options is marked as a directory, so the last field is false for
        // all of them.
        options.push_back({option.name, option.alias, option.value_name, option.help, false});
    }
    return options;
}

std::vector<CommandOption> options_of(const CommandSpec& command) {
    std::vector<CommandOption> options;
    if (command.converts) options = conversion_options();
    options.insert(options.end(), command.options.begin(), command.options.end());
    return options;
}

std::string usage_of(std::string_view word) {
    // An unknown word is no error here: it falls through to the general usage, just as an empty
    // word does.
    if (const CommandSpec* command = find_command(word)) return command_usage(*command);
    std::string usage = "Usage: tolvane <command> <arguments>\n";
    for (const CommandSpec& command : COMMANDS) usage += overview_line(command);
    return usage +
           "  tolvane help [command], tolvane <command> --help, tolvane --version\n"
           "Options may stand anywhere after the command word, as --option value or --option=value;\n"
           "\"--\" ends them.";
}

}  // namespace tolvane::tool
