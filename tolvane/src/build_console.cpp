/*
 * Prints the lines of a build while keeping one progress text at the bottom of a terminal. A line
 * is printed by blanking the progress text, writing the line and drawing the text again, so shown_
 * must match what was last drawn. When stdout is no terminal, progress is dropped and lines go
 * straight out.
 */
#include "build_console.hpp"

#include <span>

#include "console.hpp"
#include "failure.hpp"

namespace tolvane::tool {

std::string seconds_text(double seconds) {
    // Rounds to whole hundredths before splitting, so 1.999 gives 200 and "2.00 s"; the added "0"
    // keeps 1.05 from reading as 1.5.
    const auto hundredths = static_cast<long long>(seconds * 100 + 0.5);
    const long long fraction = hundredths % 100;
    return std::to_string(hundredths / 100) + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction) + " s";
}

std::string count_text(std::size_t done, std::size_t total) {
    std::string text = "[";
    text += std::to_string(done);
    text += '/';
    text += std::to_string(total);
    text += ']';
    return text;
}

BuildConsole::BuildConsole() : terminal_(standard_stream_is_terminal(StandardStream::Output)) {}

void BuildConsole::out(const std::string& line) {
    clear();
    print_out(line);
    redraw();
}

void BuildConsole::err(const std::string& line) {
    clear();
    print_err(line);
    redraw();
}

void BuildConsole::progress(const std::string& text) {
    if (!terminal_) return;
    clear();
    shown_ = text;
    redraw();
}

void BuildConsole::end_progress() {
    clear();
    shown_.clear();
}

void BuildConsole::write(const std::string& text) {
    try {
        write_standard_stream(StandardStream::Output, std::as_bytes(std::span(text.data(), text.size())));
    } catch (const IoError& error) {
        throw Failure(std::string("failed printing to stdout: ") + error.description(), FATAL_STATUS);
    }
}

void BuildConsole::clear() {
    if (!terminal_ || shown_.empty()) return;
    // A carriage return, a space for each byte of the text and a second return: the cursor ends at
    // the start of a blanked line.
    std::string blank(shown_.size() + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    write(blank);
}

void BuildConsole::redraw() {
    if (terminal_ && !shown_.empty()) write(shown_);
}

}  // namespace tolvane::tool
