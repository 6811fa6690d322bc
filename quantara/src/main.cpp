// quantara: converts one picture to a 16-colour ".pix" picture for the Tolvane OS.
#include "quantara/command_line.hpp"
#include "console.hpp"
#include "convert.hpp"
#include "program.hpp"

int main(int argc, char** argv) {
    return tolvane::run_program(argc, argv, [](const std::vector<std::string>& arguments) {
        std::optional<quantara::ConvertOptions> options;
        try {
            options = quantara::parse_command_line(arguments);
        } catch (const quantara::UsageError& error) {
            tolvane::print_err(error.what());
            if (!error.shows_usage()) return 1;
        }
        if (!options) {
            for (const auto line : quantara::USAGE_LINES) tolvane::print_err(line);
            return 1;
        }
        quantara::run_conversion(*options);
        return 0;
    });
}
