/*
 * Turns the arguments into one command and runs it. parse_command_line returns a variant,
 * std::visit picks the matching Dispatch overload, and that overload's result is the exit status.
 * run_tolvane catches nothing, so failures travel up to run_program, which run_main hands the
 * function and the prefix for messages.
 */
#include "driver.hpp"

#include <variant>

#include "build.hpp"
#include "command_line.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "info.hpp"
#include "pak_commands.hpp"
#include "preview.hpp"
#include "prg_map.hpp"
#include "program.hpp"
#include "studio_server.hpp"
#include "view.hpp"

namespace tolvane::tool {
namespace {

// std::visit needs an overload for every alternative of Command, so a new command without one does
// not compile. All must return int.
struct Dispatch {
    int operator()(const NoCommand&) const {
        print_err(usage_of(""));
        return USAGE_STATUS;
    }
    int operator()(const HelpCommand& command) const {
        // An empty word gives the same text as NoCommand, but on standard output and with status
        // 0.
        print_out(usage_of(command.command));
        return 0;
    }
    int operator()(const VersionCommand&) const {
        print_out("tolvane " + std::string(version()));
        return 0;
    }
    int operator()(const ViewCommand& command) const { return run_view(command); }
    int operator()(const PreviewCommand& command) const { return run_preview(command); }
    int operator()(const InfoCommand& command) const { return run_info(command); }
    int operator()(const ListCommand& command) const { return run_list(command); }
    int operator()(const ExtractCommand& command) const { return run_extract(command); }
    int operator()(const MapCommand& command) const { return run_map(command); }
    int operator()(const StudioCommand& command) const { return run_studio(command); }
    int operator()(const BuildCommand& command) const { return run_build(command); }
};

}  // namespace

int run_tolvane(const std::vector<std::string>& arguments) {
    // Parsing ends before the visit begins, so wrong arguments throw before any command has
    // started.
    return std::visit(Dispatch{}, parse_command_line(arguments));
}

int run_main(int argc, const char* const* argv) { return run_program(argc, argv, run_tolvane, "tolvane: "); }

}  // namespace tolvane::tool
