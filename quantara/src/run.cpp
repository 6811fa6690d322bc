/*
 * Parses the arguments and runs the conversion, returning 0 once it completes and 1 when there are
 * no options to run with.
 */
#include "quantara/run.hpp"

#include <optional>

#include "console.hpp"
#include "convert.hpp"
#include "quantara/command_line.hpp"

namespace quantara {

int run_quantara(const std::vector<std::string>& arguments) {
    std::optional<ConvertOptions> options;
    try {
        options = parse_command_line(arguments);
    } catch (const UsageError& error) {
        tolvane::print_err(error.what());
        // Otherwise the options are still empty, and the usage lines follow the message.
        if (!error.shows_usage()) return 1;
    }
    if (!options) {
        for (const auto line : USAGE_LINES) tolvane::print_err(line);
        return 1;
    }
    run_conversion(*options);
    return 0;
}

}  // namespace quantara
