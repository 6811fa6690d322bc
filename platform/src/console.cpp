/*
 * Both print functions go through print_line, which either appends to the vector a thread-local
 * pointer names or writes to the real stream. ConsoleCapture's constructor and destructor set and
 * clear that pointer.
 */
#include "console.hpp"

#include <string>

#include "failure.hpp"

namespace tolvane {
namespace {

thread_local std::vector<CapturedLine>* captured_lines = nullptr;

void print_line(StandardStream stream, const char* stream_name, std::string_view line) {
    if (captured_lines != nullptr) {
        captured_lines->push_back(CapturedLine{stream, std::string(line)});
        return;
    }
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole += '\n';
    try {
        write_standard_stream(stream, std::as_bytes(std::span(whole.data(), whole.size())));
    } catch (const IoError& error) {
        throw Failure(std::string("failed printing to ") + stream_name + ": " + error.description(), FATAL_STATUS);
    }
}

}  // namespace

// Only the address is kept, so the vector must outlive the capture.
ConsoleCapture::ConsoleCapture(std::vector<CapturedLine>& lines) noexcept { captured_lines = &lines; }

// Resets to null, not to an earlier capture, hence no nesting.
ConsoleCapture::~ConsoleCapture() { captured_lines = nullptr; }

void print_out(std::string_view line) { print_line(StandardStream::Output, "stdout", line); }

void print_err(std::string_view line) { print_line(StandardStream::Error, "stderr", line); }

}  // namespace tolvane
