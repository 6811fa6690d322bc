#include "console.hpp"

#include <unistd.h>

#include <string>

#include "failure.hpp"
#include "files.hpp"

namespace tolvane {
namespace {

void print_line(int fd, const char* stream_name, std::string_view line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole += '\n';
    try {
        write_all(fd, std::as_bytes(std::span(whole.data(), whole.size())));
    } catch (const IoError& error) {
        throw Failure(std::string("failed printing to ") + stream_name + ": " + error.description(), FATAL_STATUS);
    }
}

}  // namespace

void print_out(std::string_view line) { print_line(STDOUT_FILENO, "stdout", line); }

void print_err(std::string_view line) { print_line(STDERR_FILENO, "stderr", line); }

}  // namespace tolvane
