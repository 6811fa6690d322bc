// The studio's rules that the browser test does not reach case by case: shell quoting of the
// command it shows, the names it accepts, the token and Host checks, and its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command_line.hpp"
#include "failure.hpp"
#include "shell_words.hpp"
#include "studio_access.hpp"
#include "studio_names.hpp"

#if defined(_WIN32)
#include <filesystem>

#include "process_runner.hpp"
#include "text.hpp"
#endif

namespace {

using namespace tolvane::tool;

TEST(Studio, ShellWordsQuoteOnlyWhatAShellWouldRead) {
    // A single quote cannot stand inside single quotes, so it's.png closes them, adds an escaped
    // quote and opens them again: 'it'\''s.png'. An empty word needs '' because otherwise it would
    // vanish from the line. With control characters the $'…' form is used, where a line feed is
    // \012 and an escape \033.
    const struct {
        std::string word;
        std::string quoted;
    } cases[] = {
        {"320", "320"},
        {"--crop", "--crop"},
        {"10,20,640,288", "10,20,640,288"},
        {"pictures/rose.png", "pictures/rose.png"},
        {"", "''"},
        {"two words.png", "'two words.png'"},
        {"it's.png", "'it'\\''s.png'"},
        {"$HOME", "'$HOME'"},
        {"a;rm -rf b", "'a;rm -rf b'"},
        {"*.png", "'*.png'"},
        {"~", "'~'"},
        // Control characters, as octal escapes that can be seen.
        {"line\nbreak", "$'line\\012break'"},
        {"e\x1B[1m'\\\n.png", "$'e\\033[1m\\'\\\\\\012.png'"},
    };
    // Compared as exact text; that a shell reads the quoted words back correctly is left to the
    // next test.
    for (const auto& c : cases) EXPECT_EQ(posix_shell_word(c.word), c.quoted) << c.word;
}

TEST(Studio, TheCommandShownRunsInAShellAsTheSameWords) {
    const std::vector<std::string> arguments = {"320", "144", "--dither-mode", "linear", "--brightness", "110.5"};
    std::vector<std::string> words = {"quantara", "my pictures/it's.png", "out.pix"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(shell_line(words, posix_shell_word),
              "quantara 'my pictures/it'\\''s.png' out.pix 320 144 --dither-mode linear --brightness 110.5");
    // The shell's own reading of the line gives back every word.
    const std::string line =
        shell_line({"quantara", "a b/'c'.png", "$x.pix", "--gamma", "1;2", "", "\\", "e\x1B[1m'\\\n.png"},
                   posix_shell_word);
    // Everything up to the first space, the program's name, is replaced by `set --`, which makes
    // the other words the shell's parameters; the `--` stops --gamma from being taken as an option
    // of set. printf then repeats its format for each one, so every word ends in "|" and an empty
    // one shows as "||".
    const std::string script = "set -- " + line.substr(line.find(' ') + 1) + "; printf '%s|' \"$@\"";
    std::string read;
    // In single quotes for the /bin/sh of popen, which need not read $'...'.
    std::string quoted_script = "'";
    // The same trick as in the quoted words: each ' becomes '\'', so the outer shell hands the
    // whole script to bash as one argument. The closing quote is added in the call below.
    for (const char c : script) quoted_script += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // bash is named because the line may hold $'…'. If the pipe cannot be opened, `read` stays
    // empty and the comparison fails.
    if (FILE* pipe = popen(("bash -c " + quoted_script + "'").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) read += buffer;
        pclose(pipe);
    }
    EXPECT_EQ(read, "a b/'c'.png|$x.pix|--gamma|1;2||\\|e\x1B[1m'\\\n.png|");
}

TEST(Studio, TheCommandShownReadsBackAsTheWordsConverted) {
    // The second line gathers the hard words: a quote, a dollar sign, an empty word, a lone
    // backslash, a semicolon and a line break. Reading the command back must give the same list,
    // with no word lost or split.
    const std::vector<std::vector<std::string>> lines = {
        {"quantara", "a.png", "out/b.pix", "64", "64", "--brightness", "120", "--contrast", "120"},
        {"quantara", "my pictures/it's.png", "$x.pix", "", "\\", "--gamma", "1;2", "line\nbreak"},
    };
    for (const auto& line : lines) {
        const std::string command = shell_line(line, posix_shell_word);
        EXPECT_EQ(posix_shell_words(command), line) << command;
    }
    // A quote left open gives no words at all, not the part read so far. The reader also takes a
    // backslash before a space, although the quoted words in these tests use quotes for that.
    EXPECT_EQ(posix_shell_words("quantara 'open"), std::nullopt);
    EXPECT_EQ(posix_shell_words("a\\ b"), (std::vector<std::string>{"a b"}));
}

TEST(Studio, CmdWordsReadBackAsTheWordsConverted) {
    // Backslashes alone need no quotes, but spaces and the signs cmd acts on, such as & and |, do.
    // In `studio out\` the last backslash is doubled, because a single one before the closing
    // quote would be read as escaping it.
    const struct {
        std::string word;
        std::string quoted;
    } cases[] = {
        {"plain.png", "plain.png"},
        {"C:\\pictures\\a.png", "C:\\pictures\\a.png"},
        {"", "\"\""},
        {"beach photo.png", "\"beach photo.png\""},
        {"plage \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E.pix", "\"plage \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E.pix\""},
        {"a&b|c<d>e^f(g).png", "\"a&b|c<d>e^f(g).png\""},
        {"studio out\\", "\"studio out\\\\\""},
    };
    for (const auto& c : cases) EXPECT_EQ(cmd_shell_word(c.word), c.quoted) << c.word;
    std::vector<std::string> line = {"quantara.exe"};
    for (const auto& c : cases) line.push_back(c.word);
    const std::string command = shell_line(line, cmd_shell_word);
    EXPECT_EQ(cmd_shell_words(command), line) << command;
    EXPECT_EQ(cmd_shell_words("quantara.exe \"open"), std::nullopt);
    // The text is a\\"b c" d\e. Two backslashes before a quote stand for one, and the quote then
    // opens a part that joins the same word, giving `a\b c`. The backslash in `d\e` has no quote
    // after it and stays as it is.
    EXPECT_EQ(cmd_shell_words("a\\\\\"b c\" d\\e"), (std::vector<std::string>{"a\\b c", "d\\e"}));
}

#if defined(_WIN32)
// On Windows the command shown is a cmd.exe line: run through cmd, from the folder the studio was
// started in, it writes what quantara writes when given the words themselves.
TEST(Studio, TheCommandShownRunsInCmdAndMakesTheSameBytes) {
    namespace fs = std::filesystem;
    using namespace tolvane::testing;
    const ScratchDir scratch;
    const std::string picture = "beach photo & (1) \xC3\xA9.png";
    const std::string output = "studio out\\plage \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E.pix";
    fs::create_directory(scratch / "studio out");
    fs::copy_file(fs::path(TOLVANE_SAMPLES_DIR) / "picture.png", scratch / picture);
    // The command names the program without a folder, so a copy has to lie in the working
    // directory for cmd to find it.
    fs::copy_file(fs::path(QUANTARA_EXE), scratch / "quantara.exe");
    const std::vector<std::string> options = {"40", "24", "--dither-mode", "linear", "--gamma", "1.2"};
    std::vector<std::string> words = {"quantara.exe", picture, output};
    words.insert(words.end(), options.begin(), options.end());
    RunOptions in_scratch;
    in_scratch.working_directory = scratch.path();
    // cmd gets the command as one finished line instead of a list of words, so no other quoting
    // comes between. The line is UTF-8 and is turned into UTF-16 for Windows, which the accented
    // letters and the emoji depend on.
    const RunResult through_cmd = run_command_line(
        "C:\\windows\\system32\\cmd.exe", tolvane::utf16_from_utf8("cmd /c " + shell_line(words, cmd_shell_word)),
        in_scratch);
    ASSERT_EQ(through_cmd.status, 0) << through_cmd.err;
    std::vector<std::string> direct = {picture, "direct.pix"};
    direct.insert(direct.end(), options.begin(), options.end());
    // The same picture and options, given as separate words with no shell between. Equal bytes in
    // both files show that cmd took the line apart into just these words.
    const RunResult ran = run(QUANTARA_EXE, direct, in_scratch);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(read_file(scratch / output), read_file(scratch / "direct.pix"));
}
#endif

TEST(Studio, OutputNamesEndInPixAndHoldNoControlsOrDirectionMarks) {
    // The ending counts in any mix of case, and spaces and letters beyond ASCII are allowed.
    for (const std::string name : {"picture.pix", "X.PIX", "two words.Pix", "r\xC3\xB6se.pix"}) {
        EXPECT_TRUE(is_output_name(name)) << name;
    }
    // Among these, \xFF is not valid UTF-8, C2 9B is the control U+009B, and E2 80 AE and E2 81 A6
    // are the direction marks U+202E and U+2066, which can make a name look as if it had another
    // ending. The last name is 252 + 4 = 256 bytes long.
    const std::vector<std::string> refused = {
        "", ".pix", "picture.png", "picture.pix.png", "a/b.pix",
        "line\nbreak.pix", "esc\x1B.pix", "del\x7F.pix", "tab\t.pix", "bad\xFF.pix", "c1\xC2\x9B.pix",
        "txt.\xE2\x80\xAExip.pix", "isolate\xE2\x81\xA6.pix", std::string(252, 'a') + ".pix"};
    for (const std::string& name : refused) {
        EXPECT_FALSE(is_output_name(name)) << name;
    }
    // 251 + 4 = 255 bytes is the longest name accepted, one less than the last one refused above.
    EXPECT_TRUE(is_output_name(std::string(251, 'a') + ".pix"));
    // Refused names are shown with their controls and direction marks escaped.
    EXPECT_EQ(shown_name("txt.\xE2\x80\xAExip\xC2\x9B.pix"), "txt.\\u202Exip\\u009B.pix");
    EXPECT_EQ(shown_name("r\xC3\xB6se.pix"), "r\xC3\xB6se.pix");
}

TEST(Studio, OnlyPlainEntryNamesAreAccepted) {
    // Only the whole names "." and ".." are special, so names that merely begin with dots, such as
    // "..x", are accepted.
    for (const std::string name : {"picture.png", "two words.jpg", ".hidden.pix", "r\xC3\xB6se.png", "..x"}) {
        EXPECT_TRUE(is_plain_name(name)) << name;
    }
    // The name with a zero byte is built with its length, 3, because a plain literal would end at
    // the zero and become the acceptable "a".
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../picture.png", "a/b.png", "/etc/passwd",
                                                            std::string("a\0b", 3), "bad\xFF.png"}) {
        EXPECT_FALSE(is_plain_name(name)) << name;
    }
}

TEST(Studio, TokensMustMatchExactlyAndHostsButForCase) {
    // A token that is only the beginning of the right one, or empty, is refused just like one with
    // a wrong digit.
    EXPECT_TRUE(same_token("00ff", "00ff"));
    EXPECT_FALSE(same_token("00fe", "00ff"));
    EXPECT_FALSE(same_token("00f", "00ff"));
    EXPECT_FALSE(same_token("", "00ff"));
    EXPECT_TRUE(is_own_host("127.0.0.1:8080", 8080));
    for (const char* host : {"localhost:8080", "LOCALHOST:8080", "LocalHost:8080"}) {
        EXPECT_TRUE(is_own_host(host, 8080)) << host;
    }
    // The port has to be there and match, and nothing may follow it, so a host that merely begins
    // with the right text fails. The IPv6 loopback address is not accepted either.
    for (const char* host : {"127.0.0.1:8081", "127.0.0.1", "localhost", "evil.example:8080", "127.0.0.1:8080.evil",
                             "[::1]:8080", "LOCALHOST:8080x", ""}) {
        EXPECT_FALSE(is_own_host(host, 8080)) << host;
    }
}

TEST(Studio, CommandLineTakesAtMostOneSourceAPortAndAnOutputDirectory) {
    // Without arguments the source and the output directory are empty and the port is 0, which
    // stand for "not given". std::get throws if the words are parsed as some other command, and
    // the test then fails.
    const auto bare = std::get<StudioCommand>(parse_command_line({"tolvane", "studio"}));
    EXPECT_EQ(bare.source, "");
    EXPECT_EQ(bare.port, 0u);
    EXPECT_EQ(bare.out, "");
    // Both ways of giving a value are used, `--port=8080` and `--out pix`, with the source
    // standing between the options.
    const auto full = std::get<StudioCommand>(
        parse_command_line({"tolvane", "studio", "--port=8080", "photos", "--out", "pix"}));
    EXPECT_EQ(full.source, "photos");
    EXPECT_EQ(full.port, 8080u);
    EXPECT_EQ(full.out, "pix");
    // In turn: a second source, a port one above the highest, 65535, a negative port and an option
    // the studio does not know.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"tolvane", "studio", "a", "b"}, {"tolvane", "studio", "--port", "65536"},
          {"tolvane", "studio", "--port", "-1"}, {"tolvane", "studio", "--bind", "0.0.0.0"}}) {
        try {
            parse_command_line(words);
            // Reached only if the parser did not throw. Without it, words wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << words.back() << " was taken";
        } catch (const tolvane::Failure& failure) {
            EXPECT_EQ(failure.status(), USAGE_STATUS);
        }
    }
}

}  // namespace
