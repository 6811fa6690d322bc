/*
 * Checks how the program's arguments become ConvertOptions, and the number, key-mode and
 * usage-text pieces that go with them. Tables of argument lists run through one helper that adds
 * the program's name, and the resulting fields are compared with the expected ones. Three outcomes
 * are kept apart: a bad size, threshold or transparency word quietly gives the default, too few
 * positional arguments give no options at all, and a bad or absent dither mode throws UsageError.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quantara/command_line.hpp"

namespace quantara {
namespace {

std::optional<ConvertOptions> parse(std::vector<std::string> arguments) {
    // The parser takes the first element as the program's name, so without this line "in.png"
    // would be lost. The vector is a copy, and the caller's table stays as it was.
    arguments.insert(arguments.begin(), "quantara");
    return parse_command_line(arguments);
}

// The tables below expect these same values wherever an option is absent or its value is refused.
TEST(ParseCommandLine, Defaults) {
    const auto options = parse({"in.png", "out.pix"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->input_path, "in.png");
    EXPECT_EQ(options->output_path, "out.pix");
    EXPECT_EQ(options->target_w, 320u);
    EXPECT_EQ(options->target_h, 144u);
    EXPECT_FALSE(options->dither);
    EXPECT_EQ(options->key_mode, KeyMode::Alpha);
    EXPECT_EQ(options->threshold, 10);
    EXPECT_FALSE(options->nearest);
}

TEST(ParseCommandLine, Cases) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input, output;
        std::uint32_t w, h;
        bool dither;
        KeyMode mode;
        int threshold;
        bool nearest;
    };
    // Positional arguments are counted before they are judged: in "abc", "100" the bad width gives
    // 320 but still uses up its place, so 100 is the height. 4294967295 is the largest 32-bit
    // number; one more is refused and the height stays 144. "-5" is no known option and so stands
    // as a width, which is refused. A repeated option starts afresh: "30" and then "x" gives 10,
    // not 30. A last option without a value changes nothing, so there 30 stays.
    const std::vector<Case> cases = {
        {{"in.png", "out.pix", "-d"}, "in.png", "out.pix", 320, 144, true, KeyMode::Alpha, 10, false},
        {{"-d", "in.png", "-n", "out.pix"}, "in.png", "out.pix", 320, 144, true, KeyMode::Alpha, 10, true},
        {{"in.png", "out.pix", "--dither", "--nearest"}, "in.png", "out.pix", 320, 144, true, KeyMode::Alpha, 10, true},
        {{"in.png", "out.pix", "160"}, "in.png", "out.pix", 160, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "abc", "100"}, "in.png", "out.pix", 320, 100, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "+200", "0100"}, "in.png", "out.pix", 200, 100, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "0", "0"}, "in.png", "out.pix", 0, 0, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "4294967295", "4294967296"}, "in.png", "out.pix", 4294967295u, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "-5", "++5"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", " 5", "5 "}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "", "+"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "99999999999999999999999", "007"}, "in.png", "out.pix", 320, 7, false, KeyMode::Alpha, 10, false},
        // A fifth and later positional arguments are ignored.
        {{"in.png", "out.pix", "1", "2", "3", "4"}, "in.png", "out.pix", 1, 2, false, KeyMode::Alpha, 10, false},
        // Unknown options, combined short options and "=" forms are positional.
        {{"-x", "--help", "-dn", "--threshold=5"}, "-x", "--help", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"-", "out.pix"}, "-", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "--threshold", "256"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "--threshold", "-5"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "--threshold", "+20"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 20, false},
        {{"in.png", "out.pix", "--threshold", "255"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 255, false},
        {{"in.png", "out.pix", "--threshold", "0"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 0, false},
        {{"in.png", "out.pix", "--threshold", "30", "--threshold", "x"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "--threshold", "30", "--threshold"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 30, false},
        {{"in.png", "out.pix", "--threshold"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        // The value of --threshold is consumed even when it looks like a positional argument.
        {{"in.png", "--threshold", "out.pix", "out2.pix"}, "in.png", "out2.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "-t", "BLACK"}, "in.png", "out.pix", 320, 144, false, KeyMode::Black, 10, false},
        {{"in.png", "out.pix", "--transparent", "White"}, "in.png", "out.pix", 320, 144, false, KeyMode::White, 10, false},
        {{"in.png", "out.pix", "-t", "none"}, "in.png", "out.pix", 320, 144, false, KeyMode::None, 10, false},
        {{"in.png", "out.pix", "-t", "blak"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        {{"in.png", "out.pix", "-t", "black", "-t", "white"}, "in.png", "out.pix", 320, 144, false, KeyMode::White, 10, false},
        {{"in.png", "out.pix", "-t", "black", "-t"}, "in.png", "out.pix", 320, 144, false, KeyMode::Black, 10, false},
        {{"in.png", "out.pix", "-t", "white", "-t", "alpha"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
        // -t consumes "-d": the mode word is "-d" (Alpha) and dithering stays off.
        {{"in.png", "out.pix", "-t", "-d"}, "in.png", "out.pix", 320, 144, false, KeyMode::Alpha, 10, false},
    };
    for (const auto& c : cases) {
        std::string joined;
        // The brackets make empty and blank arguments visible in the trace: "" shows as [] and "
        // 5" as [ 5].
        for (const auto& a : c.arguments) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const auto options = parse(c.arguments);
        // Must be fatal, because the lines below dereference the optional. A failure here also
        // ends the remaining rows.
        ASSERT_TRUE(options);
        EXPECT_EQ(options->input_path, c.input);
        EXPECT_EQ(options->output_path, c.output);
        EXPECT_EQ(options->target_w, c.w);
        EXPECT_EQ(options->target_h, c.h);
        EXPECT_EQ(options->dither, c.dither);
        EXPECT_EQ(options->key_mode, c.mode);
        EXPECT_EQ(options->threshold, c.threshold);
        EXPECT_EQ(options->nearest, c.nearest);
    }
}

TEST(ParseCommandLine, FewerThanTwoPositionalArgumentsIsUsage) {
    // An argument taken as an option's value no longer counts as positional: after "-t" has
    // consumed "out.pix", only "in.png" is left. The empty row leaves nothing but the program's
    // name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"in.png"},
        {"-d", "in.png"},
        {"in.png", "-t", "out.pix"},
        {"in.png", "--threshold", "5"},
        {"-d", "-n", "--dither", "--nearest"},
    };
    for (const auto& arguments : cases) {
        EXPECT_FALSE(parse(arguments)) << arguments.size();
    }
}

TEST(ParseCommandLine, DitherModes) {
    struct Case {
        std::vector<std::string> arguments;
        DitherMode mode;
    };
    const std::vector<Case> cases = {
        {{"in.png", "out.pix"}, DitherMode::None},
        {{"in.png", "out.pix", "-d"}, DitherMode::Classic},
        {{"in.png", "out.pix", "--dither-mode", "none"}, DitherMode::None},
        {{"in.png", "out.pix", "--dither-mode", "classic"}, DitherMode::Classic},
        {{"--dither-mode", "linear", "in.png", "out.pix"}, DitherMode::Linear},
        {{"in.png", "--dither-mode", "ordered", "out.pix"}, DitherMode::Ordered},
        {{"in.png", "out.pix", "--dither-mode", "LINEAR"}, DitherMode::Linear},
        // The last of -d and --dither-mode wins.
        {{"in.png", "out.pix", "-d", "--dither-mode", "linear"}, DitherMode::Linear},
        {{"in.png", "out.pix", "--dither-mode", "linear", "-d"}, DitherMode::Classic},
        {{"in.png", "out.pix", "--dither-mode", "ordered", "--dither", "--dither-mode", "none"}, DitherMode::None},
        // A value option takes the next argument whatever it is.
        {{"in.png", "out.pix", "-t", "--dither-mode", "linear"}, DitherMode::None},
        {{"in.png", "out.pix", "--dither-mode", "linear", "160"}, DitherMode::Linear},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        const auto options = parse(c.arguments);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->dither_mode, c.mode);
        // The older flag and the mode must agree: `dither` is true for Classic alone, so Linear
        // and Ordered leave it false although they dither too.
        EXPECT_EQ(options->dither, c.mode == DitherMode::Classic);
    }
    // "-t" took "--dither-mode" as its word, so "linear" is positional: the target width.
    EXPECT_EQ(parse({"in.png", "out.pix", "-t", "--dither-mode", "linear"})->target_w, 320u);
    // Here "--dither-mode" is read as an option and consumes "linear", which makes "160" the third
    // positional argument. The table above has already shown that both of these lists give
    // options, so the result can be dereferenced.
    EXPECT_EQ(parse({"in.png", "out.pix", "--dither-mode", "linear", "160"})->target_w, 160u);
}

TEST(ParseCommandLine, UnknownDitherModeIsAnError) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The message quotes the word as it was given, except that a line break is written as a
    // backslash and an "n", which keeps the message on one line. "-d" after "--dither-mode" is
    // taken as the mode's word, not as an option. The row with only "in.png" shows that this error
    // comes before the check for two positional arguments.
    const std::vector<Case> cases = {
        {{"in.png", "out.pix", "--dither-mode", "fs"},
         "Unknown dither mode \"fs\": choose none, classic, linear or ordered"},
        {{"in.png", "out.pix", "--dither-mode", "-d"},
         "Unknown dither mode \"-d\": choose none, classic, linear or ordered"},
        {{"in.png", "out.pix", "--dither-mode", ""}, "Unknown dither mode \"\": choose none, classic, linear or ordered"},
        {{"in.png", "out.pix", "--dither-mode", "linear\n"},
         "Unknown dither mode \"linear\\n\": choose none, classic, linear or ordered"},
        // Also when the usage text would follow anyway.
        {{"in.png", "--dither-mode", "true"}, "Unknown dither mode \"true\": choose none, classic, linear or ordered"},
        {{"in.png", "out.pix", "--dither-mode"}, "Option '--dither-mode' needs a mode: none, classic, linear or ordered"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.arguments);
            // Reached only if nothing was thrown. An exception of another type passes the handler,
            // and GoogleTest reports it as a failure.
            ADD_FAILURE() << c.message;
        } catch (const UsageError& error) {
            // One side is a std::string, so the texts are compared and not the pointers.
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(ParseNumber, AcceptsOnlyPlusAndDigits) {
    EXPECT_EQ(parse_unsigned("0", 255), 0u);
    EXPECT_EQ(parse_unsigned("+0", 255), 0u);
    EXPECT_EQ(parse_unsigned("00255", 255), 255u);
    EXPECT_EQ(parse_unsigned("256", 255), std::nullopt);
    EXPECT_EQ(parse_unsigned("4294967295", 0xFFFFFFFFu), 4294967295u);
    EXPECT_EQ(parse_unsigned("4294967296", 0xFFFFFFFFu), std::nullopt);
    // This is ten times 2^64. A 64-bit sum that wrapped would come out as 0 and be accepted, so
    // the limit has to be checked while the digits are read.
    EXPECT_EQ(parse_unsigned("184467440737095516160", 0xFFFFFFFFu), std::nullopt);
    // The last entry is a digit in Unicode but two bytes in UTF-8, neither of them an ASCII digit.
    // "-0" is refused although its value would fit, since no minus sign is accepted.
    for (const char* bad : {"", "+", "-", "-0", "+-1", "1.0", "1e3", "0x10", "\xD9\xA1" /* Arabic-Indic one */}) {
        EXPECT_EQ(parse_unsigned(bad, 255), std::nullopt) << bad;
    }
}

TEST(ParseKeyMode, LowerCasesUnicode) {
    struct Case {
        const char* word;
        KeyMode mode;
    };
    // The word is lower-cased first and then has to match exactly, so "black " with its blank
    // falls back to Alpha. With U+0130 the combining dot stays behind after the "i", and the word
    // is not "white". The literal with \x84 is split in two because a hex escape would otherwise
    // take the following "c" as one more digit.
    const std::vector<Case> cases = {
        {"black", KeyMode::Black},
        {"BLACK", KeyMode::Black},
        {"bLaCk", KeyMode::Black},
        {"BLAC\xE2\x84\xAA", KeyMode::Black},  // KELVIN SIGN lower-cases to "k"
        {"WHITE", KeyMode::White},
        {"WH\xC4\xB0TE", KeyMode::Alpha},  // U+0130 lower-cases to "i" and a combining dot
        {"white", KeyMode::White},
        {"NoNe", KeyMode::None},
        {"alpha", KeyMode::Alpha},
        {"", KeyMode::Alpha},
        {"black ", KeyMode::Alpha},
        {"bl\xC3\x84" "ck", KeyMode::Alpha},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_key_mode(c.word), c.mode) << c.word;
    }
    // The bytes CC 87 are the combining dot U+0307 that U+0130 leaves behind; the three bytes of
    // the KELVIN SIGN shrink to one "k".
    EXPECT_EQ(lower_case_for_matching("W\xC4\xB0\xE2\x84\xAA"), "wi\xCC\x87k");
}

TEST(UsageText, DescriptionsStartAtTheTwentyEighthCharacter) {
    EXPECT_EQ(USAGE_LINES[0], "Usage: quantara <input_image> <output.pix> [target_w] [target_h] [options]");
    EXPECT_EQ(USAGE_LINES[1], "Options:");
    // The first two lines are the usage and the heading, so the option lines start at index 2.
    // Index 26 is the 27th character and has to be a blank, index 27 the 28th, where the
    // description begins. Each option line needs at least 28 characters, because indexing a
    // string_view does not check the range.
    for (std::size_t i = 2; i < USAGE_LINES.size(); ++i) {
        const std::string_view line = USAGE_LINES[i];
        EXPECT_EQ(line.substr(0, 2), "  ");
        EXPECT_EQ(line[26], ' ') << line;
        EXPECT_NE(line[27], ' ') << line;
    }
}

}  // namespace
}  // namespace quantara
