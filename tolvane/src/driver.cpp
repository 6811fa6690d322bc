#include "driver.hpp"

#include <new>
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

struct Dispatch {
    int operator()(const NoCommand&) const {
        print_err(usage_of(""));
        return USAGE_STATUS;
    }
    int operator()(const HelpCommand& command) const {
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
    return std::visit(Dispatch{}, parse_command_line(arguments));
}

int run_main(int argc, const char* const* argv) {
    // A closed pipe is a write error like any other.
    treat_broken_pipe_as_write_error();
    try {
        try {
            return run_tolvane(collect_arguments(argc, argv));
        } catch (const std::bad_alloc&) {
            throw fatal(OUT_OF_MEMORY);
        }
    } catch (const Failure& failure) {
        if (*failure.what() != '\0') {
            try {
                print_err(std::string("tolvane: ") + failure.what());
            } catch (const Failure&) {
                // Standard error itself is gone: the status is all that is left to report.
                return FATAL_STATUS;
            }
        }
        return failure.status();
    }
}

}  // namespace tolvane::tool
