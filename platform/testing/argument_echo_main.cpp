// Test support: prints each argument after the program's name on a line of its own, as
// quote_bytes shows it, through the same frame as every program's main.
#include "console.hpp"
#include "program.hpp"
#include "text.hpp"

int main(int argc, char** argv) {
    return tolvane::run_program(argc, argv, [](const std::vector<std::string>& arguments) {
        for (std::size_t i = 1; i < arguments.size(); ++i) tolvane::print_out(tolvane::quote_bytes(arguments[i]));
        return 0;
    });
}
