// The manual pages name every option of their programs, as the option tables have them (bundra and
// cindrel take none).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "commands.hpp"
#include "files.hpp"
#include "quantara/command_line.hpp"

namespace {

// The page's text with groff's escaped hyphens ("\-") as plain ones.
std::string manual_page(std::string_view program) {
    const std::string path = std::string(TOLVANE_SOURCE_DIR) + "/" + std::string(program) + "/man/" +
                             std::string(program) + ".1";
    const tolvane::Bytes bytes = tolvane::read_whole_file(path);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 1 < bytes.size() && bytes[i + 1] == '-') continue;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

// Whether `word` stands in `text` as a word of its own: "-t" does not count inside "--threshold".
bool names(const std::string& text, std::string_view word) {
    const auto part_of_word = [](char c) { return c == '-' || c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !part_of_word(text[at - 1]);
        const bool ends = at + word.size() == text.size() || !part_of_word(text[at + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

TEST(ManualPages, QuantaraNamesEveryOption) {
    const std::string page = manual_page("quantara");
    for (const quantara::OptionSpec& option : quantara::OPTIONS) {
        for (const std::string_view word : {option.name, option.alias}) {
            EXPECT_TRUE(word.empty() || names(page, word)) << word;
        }
    }
}

TEST(ManualPages, TolvaneNamesEveryCommandAndItsOptions) {
    const std::string page = manual_page("tolvane");
    for (const tolvane::tool::CommandSpec& command : tolvane::tool::COMMANDS) {
        EXPECT_TRUE(names(page, command.word)) << command.word;
        for (const tolvane::tool::CommandOption& option : tolvane::tool::options_of(command)) {
            for (const std::string_view word : {option.name, option.alias}) {
                EXPECT_TRUE(word.empty() || names(page, word)) << command.word << " " << word;
            }
        }
    }
}

}  // namespace
