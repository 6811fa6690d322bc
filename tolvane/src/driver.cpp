#include "driver.hpp"

#include <variant>

#include "command_line.hpp"
#include "console.hpp"
#include "pak_commands.hpp"
#include "prg_map.hpp"
#include "view.hpp"

namespace tolvane::tool {
namespace {

struct Dispatch {
    int operator()(const HelpCommand&) const {
        print_out(USAGE);
        return 0;
    }
    int operator()(const ViewCommand& command) const { return run_view(command); }
    int operator()(const ListCommand& command) const { return run_list(command); }
    int operator()(const ExtractCommand& command) const { return run_extract(command); }
    int operator()(const MapCommand& command) const { return run_map(command); }
};

}  // namespace

int run_tolvane(const std::vector<std::string>& arguments) {
    return std::visit(Dispatch{}, parse_command_line(arguments));
}

}  // namespace tolvane::tool
