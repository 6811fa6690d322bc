/*
 * Frames a program's run: run_program has SIGPIPE ignored, then checks the arguments and calls the
 * body inside run_reporting_failures, which turns a Failure into a message and an exit status.
 */
#include "program.hpp"

#include <new>

#include "console.hpp"
#include "failure.hpp"
#include "text.hpp"

namespace tolvane {

std::vector<std::string> collect_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments = system_arguments(argc, argv);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!is_valid_utf8(arguments[i])) {
            throw fatal("argument " + std::to_string(i) + " is not valid UTF-8 text: " + quote_bytes(arguments[i]));
        }
    }
    return arguments;
}

int run_reporting_failures(const std::function<int()>& body, std::string_view prefix) {
    try {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            // Thrown from the inner handler so that the outer one reports it; a handler beside
            // this one would not catch it.
            throw fatal(OUT_OF_MEMORY);
        }
    } catch (const Failure& failure) {
        if (*failure.what() != '\0') {
            try {
                print_err(std::string(prefix) + failure.what());
            } catch (const Failure&) {
                // Standard error itself is gone: the status is all that is left to report.
                return FATAL_STATUS;
            }
        }
        return failure.status();
    }
}

int run_program(int argc, const char* const* argv, const std::function<int(const std::vector<std::string>&)>& body,
                std::string_view prefix) {
    treat_broken_pipe_as_write_error();
    // The arguments are collected inside the guarded call, so a badly encoded one is reported like
    // a failure of the body.
    return run_reporting_failures([&] { return body(collect_arguments(argc, argv)); }, prefix);
}

}  // namespace tolvane
