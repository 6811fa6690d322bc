#include "program.hpp"

#include <csignal>
#include <new>

#include "console.hpp"
#include "failure.hpp"
#include "text.hpp"

namespace tolvane {

std::vector<std::string> collect_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        if (!is_valid_utf8(argument)) {
            throw fatal("argument " + std::to_string(i) + " is not valid UTF-8 text: " + quote_bytes(argument));
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

int run_program(int argc, const char* const* argv, const std::function<int(const std::vector<std::string>&)>& body) {
    std::signal(SIGPIPE, SIG_IGN);
    try {
        try {
            return body(collect_arguments(argc, argv));
        } catch (const std::bad_alloc&) {
            throw fatal(OUT_OF_MEMORY);
        }
    } catch (const Failure& failure) {
        if (*failure.what() != '\0') {
            try {
                print_err(failure.what());
            } catch (const Failure&) {
                // Standard error itself is gone: the status is all that is left to report.
                return FATAL_STATUS;
            }
        }
        return failure.status();
    }
}

}  // namespace tolvane
