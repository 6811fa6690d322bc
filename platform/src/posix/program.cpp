/*
 * Copies the argument vector into strings and sets SIGPIPE to be ignored.
 */
#include "program.hpp"

#include <csignal>

namespace tolvane {

std::vector<std::string> system_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // A negative count cast to size_t would ask for a huge reservation.
    arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void treat_broken_pipe_as_write_error() noexcept { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace tolvane
