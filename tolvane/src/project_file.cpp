/*
 * Splits text into commands of words by rules close to a shell's: blanks part words, line ends
 * part commands, and quotes and backslashes protect characters. Nothing is expanded; an unquoted
 * character that would ask for it is reported as a problem instead. Splitter::run walks the text
 * once, handing quoted stretches to their own methods, while words gather in word_, then in
 * command_, then in result_. A command with a problem is left out of the result, and splitting
 * goes on with the next one.
 */
#include "project_file.hpp"

namespace tolvane::tool {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A line feed, or a carriage return before one: the end of a line.
std::size_t line_end_length(std::string_view text, std::size_t at) {
    if (text[at] == '\n') return 1;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return 2;
    // A carriage return on its own is an ordinary character and becomes part of a word.
    return 0;
}

std::string refusal_of(char c) {
    switch (c) {
        case '$': return "'$' (a variable or an expansion) is not taken: quote it with '...' to use it in a name";
        case '`': return "'`' (a command substitution) is not taken: quote it with '...' to use it in a name";
        case '*':
        case '?':
        case '[':
            return std::string("'") + c + "' (a pattern) is not taken: list the files, or quote it to use it in a name";
        case '~': return "'~' (a home folder) is not taken: give the path, or quote it to use it in a name";
        default:
            return std::string("'") + c +
                   "' (a pipe, a list or a redirection) is not taken: one command a line; quote it to use it in a name";
    }
}

// '~' is missing here because it is refused only at the start of a word, which run() checks
// itself.
bool is_refused_unquoted(char c) {
    switch (c) {
        case '$': case '`': case '*': case '?': case '[': case '|': case '&': case ';': case '<': case '>':
        case '(': case ')':
            return true;
        default: return false;
    }
}

// Splits one text; `problems` gets at most one problem per command (the first).
class Splitter {
public:
    explicit Splitter(std::string_view text) : text_(text) {}

    ProjectText run() {
        while (at_ < text_.size()) {
            token_at_ = at_;
            if (const std::size_t end = line_end_length(text_, at_)) {
                // Called before at_ moves on, so that the command's end offset leaves out the line
                // end.
                end_command();
                at_ += end;
                ++line_;
                continue;
            }
            const char c = text_[at_];
            if (is_blank(c)) {
                end_word();
                ++at_;
            } else if (c == '#' && !in_word_) {
                while (at_ < text_.size() && line_end_length(text_, at_) == 0) ++at_;
            } else if (c == '\\') {
                ++at_;
                // A backslash that ends the text has nothing to escape and is dropped.
                if (at_ == text_.size()) break;
                if (const std::size_t end = line_end_length(text_, at_)) {
                    // The line end vanishes without ending the word: "ab\" followed by a line "cd"
                    // gives the one word "abcd".
                    at_ += end;
                    ++line_;
                } else {
                    take(text_[at_++]);
                }
            } else if (c == '\'') {
                single_quoted();
            } else if (c == '"') {
                double_quoted();
            } else {
                // The refused character is still taken, so that the word and the rest of the line
                // are read as usual; end_command then drops the whole command.
                if (is_refused_unquoted(c) || (c == '~' && !in_word_)) refuse(refusal_of(c));
                take(c);
                ++at_;
            }
        }
        // The last command may lack a line end.
        end_command();
        return std::move(result_);
    }

private:
    void take(char c) {
        start_word();
        word_ += c;
    }
    // Quotes call this before they read any character, so '' makes an empty word. Only the first
    // word sets the command's line and begin, using token_at_ so that an opening quote or
    // backslash is included.
    void start_word() {
        if (!in_word_ && command_.words.empty()) {
            command_.line = line_;
            command_.begin = token_at_;
        }
        in_word_ = true;
    }
    void end_word() {
        if (!in_word_) return;
        // Overwritten by each word, so it ends up just past the last one, without trailing blanks
        // or a comment.
        command_.end = at_;
        command_.words.push_back(std::move(word_));
        // A moved-from string has no specified content, so it is emptied before the next word.
        word_.clear();
        in_word_ = false;
    }
    void end_command() {
        end_word();
        // A blank or comment line has no words and yields no command.
        if (!command_.words.empty() && !refused_) result_.commands.push_back(std::move(command_));
        command_ = ProjectCommand{};
        refused_ = false;
    }
    void refuse(const std::string& message) {
        if (!refused_) result_.problems.push_back(ProjectProblem{line_, message});
        refused_ = true;
    }
    // A quote that runs to the end of the text.
    void unterminated(std::size_t opened_on, char quote) {
        // The text is used up, so line_ can be set back to make refuse() name the line of the
        // opening quote.
        line_ = opened_on;
        refuse(std::string("the quote ") + quote + " opened on this line is never closed");
    }
    void count_line_feed(char c) {
        if (c == '\n') ++line_;
    }

    // Everything up to the next quote is kept as it is, backslashes and line ends included; there
    // is no way to escape a quote in here.
    void single_quoted() {
        const std::size_t opened_on = line_;
        start_word();
        ++at_;
        while (at_ < text_.size() && text_[at_] != '\'') {
            count_line_feed(text_[at_]);
            word_ += text_[at_++];
        }
        if (at_ == text_.size()) return unterminated(opened_on, '\'');
        ++at_;
    }

    void double_quoted() {
        const std::size_t opened_on = line_;
        start_word();
        ++at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_];
            // An escaped '$' or '`' never gets here as `c`, because the branch below consumes it
            // together with its backslash.
            if (c == '$' || c == '`') refuse(refusal_of(c));
            if (c == '\\' && at_ + 1 < text_.size()) {
                const char next = text_[at_ + 1];
                if (next == '\n') {
                    at_ += 2;
                    ++line_;
                    continue;
                }
                // Before these four the backslash is dropped; before other characters, as in
                // "a\nb", it stays in the word.
                if (next == '$' || next == '`' || next == '"' || next == '\\') {
                    word_ += next;
                    at_ += 2;
                    continue;
                }
            }
            count_line_feed(c);
            word_ += c;
            ++at_;
        }
        if (at_ == text_.size()) return unterminated(opened_on, '"');
        ++at_;
    }

    // Not owned: the text must outlive the Splitter. The begin and end of a command are offsets
    // into it.
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t token_at_ = 0;  // where the character, quote or escape being read begins
    std::size_t line_ = 1;
    ProjectText result_;
    ProjectCommand command_;
    std::string word_;
    // Kept apart from word_, which is also empty inside a word that has only had '' so far.
    bool in_word_ = false;
    bool refused_ = false;
};

}  // namespace

// A Splitter serves one text only, since run() moves its result out.
ProjectText split_project_text(std::string_view text) { return Splitter(text).run(); }

}  // namespace tolvane::tool
