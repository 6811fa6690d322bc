// Command lines as shells read them. Each shell has a pair of functions: one word written so that
// the shell reads it back unchanged, and a line of such words read back into words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::tool {

// `word` as one word of a POSIX shell: unchanged when it holds only characters no shell treats
// specially; with a control character (C0 or DEL) in $'...', each control written as a backslash
// and three octal digits, a backslash or quote after a backslash; otherwise in single quotes (a
// quote inside written '\'').
std::string posix_shell_word(std::string_view word);

// The words a POSIX shell reads from a line of posix_shell_word()s separated by spaces (a
// backslash outside quotes escapes the next character); nothing for an unclosed quote or an
// escape in $'...' that posix_shell_word() does not write.
std::optional<std::vector<std::string>> posix_shell_words(std::string_view line);

// `word` as one word of a cmd.exe line, as Windows programs split their command line: unchanged
// when it holds only characters that neither cmd nor the splitting treat specially, otherwise in
// double quotes, inside which cmd takes & | < > ^ ( ) as they are (backslashes before the closing
// quote doubled). Two things cannot be written so: a '"', which no Windows name holds, and a
// "%NAME%" of a variable cmd knows, which cmd replaces even inside quotes.
std::string cmd_shell_word(std::string_view word);

// The words a Windows program reads from a line of cmd_shell_word()s separated by spaces (a run
// of backslashes before a '"' halved, the quote kept when their number is odd); nothing for an
// unclosed quote.
std::optional<std::vector<std::string>> cmd_shell_words(std::string_view line);

// `words`, each written by `quote` (one of the word functions above), separated by spaces.
std::string shell_line(const std::vector<std::string>& words, std::string (*quote)(std::string_view));

// This system's shell, in which the studio shows its commands: cmd.exe on Windows, where a program
// is named with its ".exe", and a POSIX shell elsewhere.
struct SystemShell {
    std::string program_suffix;
    std::string (*quote)(std::string_view);
    std::optional<std::vector<std::string>> (*read)(std::string_view);
};
const SystemShell& system_shell();

}  // namespace tolvane::tool
