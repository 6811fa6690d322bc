// Project files: words split as a POSIX shell splits them, what a shell would expand refused with
// its line, and the plan built from the commands (what each step waits for, what is refused).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_plan.hpp"
#include "build_record.hpp"
#include "project_file.hpp"
#include "shell_words.hpp"

namespace {

using tolvane::tool::plan_build;
using tolvane::tool::ProjectCommand;
using tolvane::tool::split_project_text;

// The "!" after the number sets a problem apart from a command's ":" and a step's "<-", so one
// list can hold both kinds.
std::string problem_text(const tolvane::tool::ProjectProblem& problem) {
    std::string text = std::to_string(problem.line);
    text += "! ";
    text += problem.message;
    return text;
}

// Each command as "line: word|word|...", each problem as "line! message".
std::vector<std::string> described(const tolvane::tool::ProjectText& text) {
    std::vector<std::string> lines;
    for (const ProjectCommand& command : text.commands) {
        std::string line = std::to_string(command.line);
        line += ':';
        for (const std::string& word : command.words) {
            line += ' ';
            line += word;
            // The bar closes each word, so a space inside a word can be told from the space
            // between two words, and an empty word still shows.
            line += '|';
        }
        lines.push_back(line);
    }
    for (const auto& problem : text.problems) lines.push_back(problem_text(problem));
    return lines;
}

TEST(ProjectFile, WordsAreQuotedAsAShellQuotesThem) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"quantara a.png a.pix\n", {"1: quantara| a.png| a.pix|"}},
        {"# a comment\n\n  bundra  out\tgame.pak  # packs out\n", {"3: bundra| out| game.pak|"}},
        {"quantara 'my photo.png' \"out dir/a.pix\" 160\n", {"1: quantara| my photo.png| out dir/a.pix| 160|"}},
        {"quantara it\\'s.png a\\ b.pix\n", {"1: quantara| it's.png| a b.pix|"}},
        {"quantara \"a \\\"q\\\" \\\\ \\n.png\" x#y.pix\n", {"1: quantara| a \"q\" \\ \\n.png| x#y.pix|"}},
        {"quantara '' a'b'\"c\" \n", {"1: quantara| | abc|"}},
        {"cindrel g.prg \\\n  rom2000.bin\r\nbundra d p.pak\r\n", {"1: cindrel| g.prg| rom2000.bin|", "3: bundra| d| p.pak|"}},
        {"quantara 'a\nb.png' c.pix\nbundra d e", {"1: quantara| a\nb.png| c.pix|", "3: bundra| d| e|"}},
        {"quantara '$HOME/*.png' \"a~[x].pix\" a~b\n", {"1: quantara| $HOME/*.png| a~[x].pix| a~b|"}},
        {"quantara $HOME/a.png a.pix\nbundra d p.pak\n",
         {"2: bundra| d| p.pak|",
          "1! '$' (a variable or an expansion) is not taken: quote it with '...' to use it in a name"}},
        {"quantara \"$X\" a.pix\n", {"1! '$' (a variable or an expansion) is not taken: quote it with '...' to use it in a name"}},
        {"quantara `ls` a.pix\n",
         {"1! '`' (a command substitution) is not taken: quote it with '...' to use it in a name"}},
        {"quantara *.png a.pix\n",
         {"1! '*' (a pattern) is not taken: list the files, or quote it to use it in a name"}},
        {"\nquantara ~/a.png a.pix\n",
         {"2! '~' (a home folder) is not taken: give the path, or quote it to use it in a name"}},
        {"quantara a.png a.pix; bundra d p.pak\n",
         {"1! ';' (a pipe, a list or a redirection) is not taken: one command a line; quote it to use it in a name"}},
        {"quantara a.png a.pix > log\n",
         {"1! '>' (a pipe, a list or a redirection) is not taken: one command a line; quote it to use it in a name"}},
        {"bundra d p.pak\nquantara 'a.png\n\nb\n", {"1: bundra| d| p.pak|", "2! the quote ' opened on this line is never closed"}},
    };
    for (const Case& c : cases) {
        // The text is streamed into the message because the cases have no names.
        EXPECT_EQ(described(split_project_text(c.text)), c.expected) << c.text;
    }
}

// Ties the writer to the reader: whatever posix_shell_word quotes, split_project_text has to give
// back as the same single word.
TEST(ProjectFile, ShellWordsReadBackAsTheSameWords) {
    // These include a space, a quote, an empty word and a "$", which would be split, left open,
    // lost or refused if written bare.
    const std::vector<std::string> words = {"quantara", "my photo.png", "it's", "", "a$b", "plain/path-1.pix"};
    std::string line;
    for (const std::string& word : words) {
        line += tolvane::tool::posix_shell_word(word);
        line += ' ';
    }
    const auto text = split_project_text(line);
    // Indexing the first command below is only valid if there is one.
    ASSERT_EQ(text.commands.size(), 1u);
    EXPECT_EQ(text.commands[0].words, words);
}

// The steps' lines that each step waits for, as "line<-line,line".
std::vector<std::string> waits(const std::string& text) {
    // Only the commands go on to the plan; problems found while splitting are dropped here, so the
    // texts passed in should split without any.
    const auto plan = plan_build(split_project_text(text).commands);
    std::vector<std::string> lines;
    for (const auto& step : plan.steps) {
        std::string line = std::to_string(step.line);
        line += "<-";
        for (std::size_t k = 0; k < step.waits_for.size(); ++k) {
            if (k > 0) line += ',';
            // waits_for holds positions in plan.steps, not line numbers, so each is looked up to
            // get its line.
            line += std::to_string(plan.steps[step.waits_for[k]].line);
        }
        lines.push_back(line);
    }
    for (const auto& problem : plan.problems) lines.push_back(problem_text(problem));
    return lines;
}

TEST(BuildPlan, StepsWaitForWhatWritesTheirInputs) {
    EXPECT_EQ(waits("bundra out game.pak\n"
                    "quantara a.png out/a.pix\n"
                    "quantara b.png ./out/sub/../b.pix\n"
                    "quantara c.png elsewhere/c.pix\n"
                    "quantara d.png gfx2000.bin\n"
                    "cindrel game.prg ./gfx2000.bin rom4000.bin\n"
                    "bundra . all.pak\n"),
              (std::vector<std::string>{"1<-2,3", "2<-", "3<-", "4<-", "5<-", "6<-5", "7<-1,5,6"}));
}

TEST(BuildPlan, RefusesWhatCannotBeBuilt) {
    EXPECT_EQ(waits("quantara a.png a.pix\n"
                    "make all\n"
                    "quantara a.png\n"
                    "quantara a.png b.pix --gravity up\n"
                    "bundra d\n"
                    "cindrel g.prg\n"
                    "bundra d ./a.pix\n"
                    "quantara x.pix y.png\n"
                    "quantara y.png x.pix\n"),
              (std::vector<std::string>{
                  "1<-", "8<-9", "9<-8",
                  "2! unknown program 'make': a line runs quantara, bundra or cindrel",
                  "3! quantara takes a picture and an output: Usage: quantara <input_image> <output.pix> [target_w] "
                  "[target_h] [options]",
                  "4! quantara refuses this command line: Invalid --gravity \"up\": give centre, north, south, east, "
                  "west, northwest, northeast, southwest, southeast or attention",
                  "5! bundra takes a directory and an output: Usage: bundra <input_directory> <output.pak>",
                  "6! cindrel takes an output and at least one ROM file: Usage: cindrel <output.prg> <rom2000.bin> "
                  "[rom4000.bin ...]",
                  "7! './a.pix' is written by line 1 already",
                  "8! lines 8 and 9 wait for each other's outputs (a cycle)"}));
}

TEST(BuildPlan, PathKeysFoldDotsAndSeparators) {
    using tolvane::tool::path_key;
    // Folding works on the text: "." and doubled separators vanish and ".." removes the name
    // before it. In a/../../b the first ".." cancels a, and the second has nothing left to cancel,
    // so it stays in front. At the root there is nothing above, so no ".." is kept.
    EXPECT_EQ(path_key("./a//b/./c.pix"), "a/b/c.pix");
    EXPECT_EQ(path_key("a/../../b"), "../b");
    EXPECT_EQ(path_key("/x/../y"), "/y");
    EXPECT_EQ(path_key("."), "");
}

TEST(BuildRecord, RoundTripAndDamagedText) {
    using namespace tolvane::tool;
    BuildRecord record;
    // The tab, backslash and line break in this name must survive being written as text and read
    // back.
    record["out/a.pix"] = {0x1234, {{"in\tdir\\a\nb.png", 13164, 1797523298279697221, 0xa459755f03e95083}}};
    // Zero and negative numbers are in this entry, so the round trip covers them as well as large
    // values.
    record["game.pak"] = {command_signature({"bundra", "out", "game.pak"}, "1.1.0"),
                          {{"out/A", 0, -5, content_hash("")}, {"out/B", 3, 7, content_hash("abc")}}};
    const std::string text = format_build_record(record);
    EXPECT_EQ(parse_build_record(text), record);
    // Damage anywhere drops the whole record: with the last three characters cut off, not even the
    // intact entries before them are kept.
    EXPECT_EQ(parse_build_record(text.substr(0, text.size() - 3)), BuildRecord{});
    // A first line with another number is not read as a record of this format.
    EXPECT_EQ(parse_build_record("tolvane build record 2\n"), BuildRecord{});
    // Pins the hash to a fixed value. Records hold these hashes, so a changed function would no
    // longer match the ones already written.
    EXPECT_EQ(content_hash("abc"), 0xe71fa2190541574bu);
    // The version string is part of the signature, so the same words under another version give a
    // different one.
    EXPECT_NE(command_signature({"bundra", "a", "b"}, "1.1.0"), command_signature({"bundra", "a", "b"}, "1.1.1"));
    // Both word lists join to the same letters, so the signature has to take in where each word
    // ends.
    EXPECT_NE(command_signature({"bundra", "ab", ""}, "1"), command_signature({"bundra", "a", "b"}, "1"));
    EXPECT_EQ(record_name("Tolvanefile"), ".Tolvanefile.record");
}

}  // namespace
