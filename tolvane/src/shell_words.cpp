#include "shell_words.hpp"

#include <algorithm>

#include "paths.hpp"

namespace tolvane::tool {

std::string posix_shell_word(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-+=.,/:@%").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(word.begin(), word.end(), control)) {
        // Control characters written visibly, as octal escapes in $'...'.
        std::string quoted = "$'";
        for (const char c : word) {
            if (control(c)) {
                const auto byte = static_cast<unsigned char>(c);
                quoted += {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + (byte >> 3 & 7)),
                           static_cast<char>('0' + (byte & 7))};
            } else {
                if (c == '\\' || c == '\'') quoted += '\\';
                quoted += c;
            }
        }
        return quoted + "'";
    }
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

namespace {

// One word of a POSIX shell's line from `at` to the next space outside quotes, `at` moved past it;
// nothing for an unclosed quote or a lone backslash at the end.
std::optional<std::string> posix_word_at(std::string_view line, std::size_t& at) {
    std::string word;
    while (at < line.size() && line[at] != ' ') {
        if (line.substr(at, 2) == "$'") {
            // Up to the next unescaped quote: \\, \' and three octal digits stand for one byte.
            for (at += 2; at < line.size() && line[at] != '\''; ++at) {
                if (line[at] != '\\') {
                    word += line[at];
                } else if (at + 1 < line.size() && (line[at + 1] == '\\' || line[at + 1] == '\'')) {
                    word += line[++at];
                } else if (at + 3 < line.size() && line[at + 1] >= '0' && line[at + 1] <= '3') {
                    word += static_cast<char>((line[at + 1] - '0') << 6 | (line[at + 2] - '0') << 3 | (line[at + 3] - '0'));
                    at += 3;
                } else {
                    return std::nullopt;
                }
            }
            if (at >= line.size()) return std::nullopt;
            ++at;
        } else if (line[at] == '\'') {
            const std::size_t end = line.find('\'', at + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(line.substr(at + 1, end - at - 1));
            at = end + 1;
        } else if (line[at] == '\\') {
            if (at + 1 >= line.size()) return std::nullopt;
            word += line[at + 1];
            at += 2;
        } else {
            word += line[at++];
        }
    }
    return word;
}

}  // namespace

std::string cmd_shell_word(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-+=.,/:@\\").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string quoted = "\"";
    quoted += word;
    // Backslashes at the end would escape the closing quote: each is doubled.
    const std::size_t last = word.find_last_not_of('\\');
    quoted.append(word.size() - (last == std::string_view::npos ? 0 : last + 1), '\\');
    return quoted + "\"";
}

namespace {

// One word of a Windows command line from `at` to the next space outside quotes, `at` moved past
// it; nothing for an unclosed quote.
std::optional<std::string> cmd_word_at(std::string_view line, std::size_t& at) {
    std::string word;
    bool quoted = false;
    while (at < line.size() && (quoted || line[at] != ' ')) {
        if (line[at] == '\\') {
            std::size_t run = 0;
            while (at < line.size() && line[at] == '\\') ++run, ++at;
            if (at < line.size() && line[at] == '"') {
                word.append(run / 2, '\\');
                if (run % 2 == 1) {
                    word += '"';
                    ++at;
                }
            } else {
                word.append(run, '\\');
            }
        } else if (line[at] == '"') {
            quoted = !quoted;
            ++at;
        } else {
            word += line[at++];
        }
    }
    if (quoted) return std::nullopt;
    return word;
}

// The words of `line`, separated by spaces, each read by `word_at`; nothing when one cannot be read.
std::optional<std::vector<std::string>> words_of(std::string_view line,
                                                 std::optional<std::string> (*word_at)(std::string_view, std::size_t&)) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        std::optional<std::string> word = word_at(line, at);
        if (!word) return std::nullopt;
        words.push_back(std::move(*word));
    }
    return words;
}

}  // namespace

std::optional<std::vector<std::string>> posix_shell_words(std::string_view line) { return words_of(line, posix_word_at); }

std::optional<std::vector<std::string>> cmd_shell_words(std::string_view line) { return words_of(line, cmd_word_at); }

std::string shell_line(const std::vector<std::string>& words, std::string (*quote)(std::string_view)) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) line += ' ';
        line += quote(words[i]);
    }
    return line;
}

const SystemShell& system_shell() {
    static const SystemShell cmd{".exe", cmd_shell_word, cmd_shell_words};
    static const SystemShell posix{"", posix_shell_word, posix_shell_words};
    return PATH_SEPARATOR == '\\' ? cmd : posix;
}

}  // namespace tolvane::tool
