// A project file (Tolvanefile): one command a line, its words quoted as a POSIX shell takes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::tool {

// The file that `tolvane build` reads when no -f names another, in the current folder.
inline constexpr std::string_view PROJECT_FILE_NAME = "Tolvanefile";

// One command of a project file: its words after quoting, the line it begins on (from 1), and
// where its text lies in the file: from the first character of its first word to just after the
// last of its last word (blanks, a comment and the line end around it are not part of it).
struct ProjectCommand {
    std::size_t line = 0;
    std::vector<std::string> words;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Something in a project file that is refused, at a line (from 1).
struct ProjectProblem {
    std::size_t line = 0;
    std::string message;
};

// The commands of a project file and what was refused in it.
struct ProjectText {
    std::vector<ProjectCommand> commands;
    std::vector<ProjectProblem> problems;
};

// Splits `text` into commands and their words by the quoting rules of a POSIX shell: blanks
// separate words; '...' keeps every character; "..." keeps every character but a backslash before
// $ ` " \ or a line feed; an unquoted backslash keeps the next character; a backslash before a
// line feed joins two lines; '#' at the start of a word begins a comment; a line feed (or a
// carriage return and a line feed) ends a command. What a shell would expand or run is refused,
// so that a line means the same everywhere: $ and ` (variables, commands), unquoted * ? [
// (patterns), ~ at the start of a word, and | & ; < > ( ) (pipes, lists, redirections).
ProjectText split_project_text(std::string_view text);

}  // namespace tolvane::tool
