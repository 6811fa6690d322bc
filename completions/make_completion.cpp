// make_completion: writes a program's bash completion file from its template, with the options
// filled in from the program's option table.
//   make_completion <quantara|tolvane> <template> <output>
// The template's line "# @OPTIONS@" becomes the definitions its functions read.
#include <initializer_list>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "console.hpp"
#include "files.hpp"
#include "program.hpp"
#include "quantara/command_line.hpp"

namespace {

using tolvane::tool::CommandOption;

constexpr std::string_view MARKER = "# @OPTIONS@\n";

// `pieces` one after the other.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

// The words of `options`, each alias before its name; only those that take a value when
// `values_only`.
std::string option_words(const std::vector<CommandOption>& options, bool values_only) {
    std::vector<std::string> words;
    for (const CommandOption& option : options) {
        if (values_only && !option.takes_value()) continue;
        if (!option.alias.empty()) words.emplace_back(option.alias);
        words.emplace_back(option.name);
    }
    return joined(words);
}

// The case pattern of an option, each word after `prefix`: "preview:-t | preview:--transparent".
std::string pattern(const CommandOption& option, std::string_view prefix) {
    if (option.alias.empty()) return concat({prefix, option.name});
    return concat({prefix, option.alias, " | ", prefix, option.name});
}

// An option as a case arm of `_<program>_value`: the prefix of its words, and the words its value
// may be (quantara's modes and indices).
struct ValueArm {
    std::string prefix;
    CommandOption option;
    std::vector<std::string> words;
};

// The arms of quantara's options, each word after `prefix`.
std::vector<ValueArm> conversion_arms(const std::string& prefix) {
    const std::vector<CommandOption> options = tolvane::tool::conversion_options();
    std::vector<ValueArm> arms;
    for (std::size_t i = 0; i < options.size(); ++i) {
        arms.push_back({prefix, options[i], quantara::value_words(quantara::OPTIONS[i])});
    }
    return arms;
}

// `_<program>_value <option> <word>`: a case over the option (after its prefix) whose arms offer
// the words, the directories or the files its value may be, with the template's
// `_<program>_offer_words`, `_<program>_offer_directories` and `_<program>_files`.
std::string value_function(std::string_view program, const std::vector<ValueArm>& arms) {
    std::string text = concat({"_", program, "_value() {\n    case $1 in\n"});
    for (const auto& [prefix, option, words] : arms) {
        if (option.value_is_directory) {
            text += concat({"        ", pattern(option, prefix), ") _", program, "_offer_directories \"$2\" ;;\n"});
        } else if (option.value_name == "FILE") {
            // A value named FILE is any file (tolvane's template has _tolvane_files).
            text += concat({"        ", pattern(option, prefix), ") _", program, "_files \"\" \"$2\" ;;\n"});
        } else if (!words.empty()) {
            text += concat({"        ", pattern(option, prefix), ") _", program, "_offer_words \"", joined(words),
                            "\" \"$2\" ;;\n"});
        }
    }
    text += "    esac\n}\n";
    return text;
}

std::string quantara_definitions() {
    const std::vector<CommandOption> options = tolvane::tool::conversion_options();
    const std::vector<ValueArm> arms = conversion_arms("");
    return concat({"# From quantara's option table (quantara/include/quantara/command_line.hpp).\n",
                   "_quantara_options=\"", option_words(options, false), "\"\n",
                   "_quantara_value_options=\"", option_words(options, true), "\"\n",
                   "# _quantara_value <option> <word>: offers the words its value may be, nothing for a number.\n",
                   value_function("quantara", arms)});
}

std::string tolvane_definitions() {
    std::vector<std::string> words;
    std::string options = "_tolvane_options() {\n    case $1 in\n";
    std::string value_options = "_tolvane_value_options() {\n    case $1 in\n";
    std::vector<ValueArm> arms;
    for (const tolvane::tool::CommandSpec& command : tolvane::tool::COMMANDS) {
        const std::vector<CommandOption> own = tolvane::tool::options_of(command);
        words.emplace_back(command.word);
        options += concat({"        ", command.word, ") echo \"", option_words(own, false), "\" ;;\n"});
        value_options += concat({"        ", command.word, ") echo \"", option_words(own, true), "\" ;;\n"});
        const std::string prefix = concat({command.word, ":"});
        if (command.converts) {
            const std::vector<ValueArm> conversion = conversion_arms(prefix);
            arms.insert(arms.end(), conversion.begin(), conversion.end());
        }
        for (const CommandOption& option : command.options) arms.push_back({prefix, option, {}});
    }
    return concat({"# From tolvane's command table (tolvane/src/commands.hpp).\n",
                   "_tolvane_commands=\"", joined(words), "\"\n",
                   "# _tolvane_options <command>: its options; _tolvane_value_options <command>: those that take a value.\n",
                   options, "    esac\n}\n", value_options, "    esac\n}\n",
                   "# _tolvane_value <command>:<option> <word>: offers the words or directories its value may be.\n",
                   value_function("tolvane", arms)});
}

}  // namespace

int main(int argc, char** argv) {
    return tolvane::run_program(argc, argv, [](const std::vector<std::string>& arguments) {
        if (arguments.size() != 4 || (arguments[1] != "quantara" && arguments[1] != "tolvane")) {
            tolvane::print_err("Usage: make_completion <quantara|tolvane> <template> <output>");
            return 1;
        }
        const tolvane::Bytes bytes = tolvane::read_whole_file(arguments[2]);
        std::string text(bytes.begin(), bytes.end());
        const std::size_t marker = text.find(MARKER);
        if (marker == std::string::npos) {
            tolvane::print_err(concat({arguments[2], " has no line \"# @OPTIONS@\""}));
            return 1;
        }
        text.replace(marker, MARKER.size(), arguments[1] == "quantara" ? quantara_definitions() : tolvane_definitions());
        tolvane::OutputFile output = tolvane::OutputFile::create(arguments[3]);
        output.write(std::as_bytes(std::span(text.data(), text.size())));
        output.close();
        return 0;
    });
}
