// tolvane studio: a local web page to choose a conversion by eye. A small HTTP server on the loopback
// address serves the page and converts through quantara's own command line and stages; the page
// only sends quantara's option arguments and draws what comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"

namespace tolvane::tool {

// The largest upload the server takes; a larger one is answered with status 413.
inline constexpr std::uint64_t STUDIO_UPLOAD_LIMIT = 64ull << 20;
// The source picture the page draws is at most this many pixels on its long side.
inline constexpr std::uint32_t STUDIO_DISPLAY_SIZE = 1600;
// The threads that serve connections: as many clients at once, idle or slow ones included.
inline constexpr std::size_t STUDIO_CONNECTION_THREADS = 64;
// The largest target the server converts, either way: the page is for pictures the size of a screen.
inline constexpr std::uint32_t STUDIO_MAX_TARGET = 4096;

// `word` as one shell word: unchanged when it holds only characters no shell treats specially,
// otherwise in single quotes (a quote inside written '\'').
std::string shell_word(std::string_view word);

// The words a shell reads from a line of shell_word()s separated by spaces (a backslash outside
// quotes escapes the next character); nothing for an unclosed quote.
std::optional<std::vector<std::string>> shell_words_of(std::string_view line);

// Whether `name` may be the studio's output: a plain entry name ending in ".pix" (any case),
// without control characters.
bool is_output_name(std::string_view name);

// Whether `name` is a single plain entry name: not empty, not "." or "..", no '/', no NUL,
// valid UTF-8.
bool is_plain_name(std::string_view name);

// Whether two tokens are equal, in a time that depends only on their lengths.
bool same_token(std::string_view given, std::string_view expected);

// Whether `host` (a request's Host header) names this server: "127.0.0.1:<port>" or
// "localhost:<port>".
bool is_own_host(std::string_view host, std::uint16_t port);

// The full command line that makes a ".pix" file from `input` into `output` with `arguments`
// (those that follow the two paths), each word shell-quoted.
std::string quantara_command(const std::string& input, const std::string& output,
                             const std::vector<std::string>& arguments);

// Serves the page until a stop request (SIGINT, SIGTERM, SIGHUP, SIGQUIT; Ctrl-C or Ctrl-Break on
// Windows); returns 0. Throws tolvane::Failure when the picture,
// the directory or the output directory cannot be used, or the port cannot be had.
int run_studio(const StudioCommand& command);

}  // namespace tolvane::tool
