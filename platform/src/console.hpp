// Console lines: each line is written whole, with its line feed, and checked. And the standard
// streams themselves, for programs that write bytes to them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "directory.hpp"

namespace tolvane {

// Write `line` and a line feed to standard output. A failed write throws a Failure with
// "failed printing to stdout: <description>", status 101.
void print_out(std::string_view line);

// The same for standard error ("failed printing to stderr: ...").
void print_err(std::string_view line);

enum class StandardStream { Output, Error };

// One line that print_out or print_err gave while a ConsoleCapture was active.
struct CapturedLine {
    StandardStream stream;
    std::string text;  // without its line feed
};

// While it lives, print_out and print_err on the thread that made it keep their lines in
// `lines` instead of writing them, so that a program's run can be done inside another program
// and its lines shown there. Other threads print as before. Captures do not nest.
class ConsoleCapture {
public:
    explicit ConsoleCapture(std::vector<CapturedLine>& lines) noexcept;
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    ~ConsoleCapture();
};

// Writes every byte of `data` to the stream. A Windows console is given them as UTF-8 text
// (WriteConsoleW); a pipe or a file gets the bytes as they are. Throws IoError.
void write_standard_stream(StandardStream stream, std::span<const std::byte> data);

// Whether the stream goes to a terminal (a Windows console).
bool standard_stream_is_terminal(StandardStream stream) noexcept;

// The file that the stream writes to, when it is one the file system knows; nothing otherwise.
std::optional<FileIdentity> standard_stream_identity(StandardStream stream) noexcept;

}  // namespace tolvane
