// The command line: each command's paths and options, help and version, and the refusals.
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "failure.hpp"

namespace {

using namespace tolvane::tool;

// Feeds lists of words to parse_command_line and checks the command that comes back or the Failure
// that is thrown. parse() puts the program's name in front, so the tests write only what a user
// types after it. The tests of accepted lines take the result with std::get, which throws when the
// parser chose another command, so the choice of command is checked along with its fields. One
// test runs quantara's own parser beside the preview command for each row of the shared option
// table. The rest compare usage texts and refusals with their exact wording.
Command parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tolvane");
    return parse_command_line(words);
}

TEST(CommandLine, ReadsEachCommandWithItsOptionsAnywhere) {
    // The option stands before both paths, so its value "3" must be consumed with it and not be
    // counted as a path.
    const auto view = std::get<ViewCommand>(parse({"view", "--scale", "3", "a.pix", "b.png"}));
    EXPECT_EQ(view.input, "a.pix");
    EXPECT_EQ(view.output, "b.png");
    EXPECT_EQ(view.scale, 3u);
    EXPECT_FALSE(view.transparent);
    EXPECT_FALSE(view.force);
    // A lone "-" is taken as a path and not as an option, here between two real options. The scale
    // is left out to show its default of 1.
    const auto keyed = std::get<ViewCommand>(parse({"view", "a.pix", "--transparent", "-", "--force"}));
    EXPECT_EQ(keyed.output, "-");
    EXPECT_EQ(keyed.scale, 1u);
    EXPECT_TRUE(keyed.transparent);
    EXPECT_TRUE(keyed.force);

    EXPECT_EQ(std::get<ListCommand>(parse({"list", "x.pak"})).input, "x.pak");

    // --force stands between the two paths and -v after them, and neither disturbs the order of
    // the paths.
    const auto extract = std::get<ExtractCommand>(parse({"extract", "x.pak", "--force", "out", "-v"}));
    EXPECT_EQ(extract.directory, "out");
    EXPECT_TRUE(extract.force);
    EXPECT_TRUE(extract.verbose);
    // The same command without options, so that a flag that is always set would show.
    const auto quiet = std::get<ExtractCommand>(parse({"extract", "x.pak", "out"}));
    EXPECT_FALSE(quiet.force);
    EXPECT_FALSE(quiet.verbose);
    EXPECT_TRUE(std::get<ExtractCommand>(parse({"extract", "--verbose", "x.pak", "out"})).verbose);

    EXPECT_EQ(std::get<MapCommand>(parse({"map", "x.prg"})).gap, DEFAULT_GAP);
    // 1 is the smallest gap accepted; 0 is among the refusals further down.
    EXPECT_EQ(std::get<MapCommand>(parse({"map", "x.prg", "--gap", "1"})).gap, 1u);

    // The "--" itself is dropped and "-b" after it is an input like the others, with the order of
    // the inputs kept.
    EXPECT_EQ(std::get<InfoCommand>(parse({"info", "a", "--", "-b", "c"})).inputs,
              (std::vector<std::string>{"a", "-b", "c"}));
}

TEST(CommandLine, ValuesMayFollowAnEqualsSign) {
    // The option and its value are one word here, so the two paths must still be found among the
    // remaining words.
    EXPECT_EQ(std::get<ViewCommand>(parse({"view", "--scale=4", "a.pix", "b.png"})).scale, 4u);
    EXPECT_EQ(std::get<MapCommand>(parse({"map", "--gap=300", "x.prg"})).gap, 300u);
    // For preview, --transparent takes a key mode, while for view it is a flag without a value.
    // "ORDERED" shows that case does not matter in a mode's name, and 0 is the lowest threshold
    // allowed.
    const auto preview =
        std::get<PreviewCommand>(parse({"preview", "in.png", "--dither-mode=ORDERED", "--transparent=white",
                                        "--threshold=0", "--scale=2", "out.png"}));
    EXPECT_EQ(preview.settings.dither_mode, quantara::DitherMode::Ordered);
    EXPECT_EQ(preview.settings.key_mode, quantara::KeyMode::White);
    EXPECT_EQ(preview.settings.threshold, 0u);
    EXPECT_EQ(preview.scale, 2u);
    // Only the first "=" splits; the value may hold more.
    EXPECT_EQ(std::get<ViewCommand>(parse({"view", "a.pix", "--", "--scale=2"})).output, "--scale=2");
}

TEST(CommandLine, PreviewReadsQuantarasOptionsAndItsOwn) {
    // With only the two paths given, every setting checked here is a default.
    const auto plain = std::get<PreviewCommand>(parse({"preview", "in.png", "out.png"}));
    EXPECT_EQ(plain.settings.target_w, 320u);
    EXPECT_EQ(plain.settings.target_h, 144u);
    EXPECT_EQ(plain.settings.dither_mode, quantara::DitherMode::None);
    EXPECT_EQ(plain.settings.key_mode, quantara::KeyMode::Alpha);
    EXPECT_EQ(plain.settings.threshold, 10u);
    EXPECT_FALSE(plain.settings.nearest);
    EXPECT_FALSE(plain.compare);

    // The words that belong to no option are, in order, in.png, out.png, 64 and 48, which become
    // input, output, width and height however the options are spread between them. "Black" and
    // "+40" belong to the options before them. The plus sign is accepted for the threshold,
    // whereas --scale refuses "+2".
    const auto full = std::get<PreviewCommand>(parse(
        {"preview", "-d", "in.png", "-t", "Black", "out.png", "64", "--threshold", "+40", "-n", "48", "--compare"}));
    EXPECT_EQ(full.input, "in.png");
    EXPECT_EQ(full.output, "out.png");
    EXPECT_EQ(full.settings.target_w, 64u);
    EXPECT_EQ(full.settings.target_h, 48u);
    EXPECT_EQ(full.settings.dither_mode, quantara::DitherMode::Classic);
    EXPECT_EQ(full.settings.key_mode, quantara::KeyMode::Black);
    EXPECT_EQ(full.settings.threshold, 40u);
    EXPECT_TRUE(full.settings.nearest);
    EXPECT_TRUE(full.compare);
    // The last dither option wins, as in quantara.
    EXPECT_EQ(
        std::get<PreviewCommand>(parse({"preview", "a", "b", "--dither-mode", "linear", "-d"})).settings.dither_mode,
        quantara::DitherMode::Classic);
}

TEST(CommandLine, PreviewTakesEveryOptionOfQuantarasTableAsQuantaraDoes) {
    // One value each that both programs accept (the preview refuses what quantara reads leniently).
    const auto value_of = [](quantara::OptionKind kind) -> std::string {
        // Each value has to be valid for its kind and different from the default, because the last
        // check of the loop fails when an option changes nothing. The kinds without a case share
        // "150", so a new kind of option that cannot take 150 needs its own case.
        switch (kind) {
            case quantara::OptionKind::DitherMode: return "ORDERED";
            case quantara::OptionKind::Transparent: return "white";
            case quantara::OptionKind::Threshold: return "+40";
            case quantara::OptionKind::Crop: return "1,2,30,40";
            case quantara::OptionKind::Gravity: return "NorthEast";
            case quantara::OptionKind::Focus: return "0.25,1";
            case quantara::OptionKind::Border: return "7";
            case quantara::OptionKind::Gamma: return "2.5";
            default: return "150";
        }
    };
    // The loop follows quantara's table, so a new row is tested without a change here, as long as
    // value_of has a suitable value for it.
    for (const quantara::OptionSpec& option : quantara::OPTIONS) {
        for (const std::string_view word : {option.name, option.alias}) {
            // An option without a short form has an empty alias, which leaves nothing to test.
            if (word.empty()) continue;
            std::vector<std::string> words{std::string(word)};
            // The value goes in as a word of its own; the form with "=" is covered by the test of
            // equals signs.
            if (option.takes_value()) words.push_back(value_of(option.kind));
            // Both lines hold two paths and then the same option words, so a difference in the
            // results can come only from the two parsers.
            std::vector<std::string> quantara_line{"quantara", "in.png", "out.pix"};
            quantara_line.insert(quantara_line.end(), words.begin(), words.end());
            std::vector<std::string> preview_line{"preview", "in.png", "out.png"};
            preview_line.insert(preview_line.end(), words.begin(), words.end());
            const auto expected = quantara::parse_command_line(quantara_line);
            // The result is dereferenced below, so the test stops here if quantara refuses the
            // line.
            ASSERT_TRUE(expected) << word;
            const ConversionSettings got = std::get<PreviewCommand>(parse(preview_line)).settings;
            // The fields are compared one by one. An option that sets a new field needs a line
            // here, or a difference between the two programs in that field would go unnoticed.
            EXPECT_EQ(got.dither_mode, expected->dither_mode) << word;
            EXPECT_EQ(got.key_mode, expected->key_mode) << word;
            EXPECT_EQ(got.threshold, expected->threshold) << word;
            EXPECT_EQ(got.nearest, expected->nearest) << word;
            EXPECT_EQ(got.orient, expected->orient) << word;
            EXPECT_EQ(got.crop, expected->crop) << word;
            EXPECT_EQ(got.gravity, expected->gravity) << word;
            EXPECT_EQ(got.focus, expected->focus) << word;
            EXPECT_EQ(got.fit, expected->fit) << word;
            EXPECT_EQ(got.border, expected->border) << word;
            EXPECT_EQ(got.tone.brightness, expected->tone.brightness) << word;
            EXPECT_EQ(got.tone.contrast, expected->tone.contrast) << word;
            EXPECT_EQ(got.tone.saturation, expected->tone.saturation) << word;
            EXPECT_EQ(got.tone.gamma, expected->tone.gamma) << word;
            // Each option changes something from the defaults: a row of the table that neither
            // program reads would show here.
            const quantara::ConvertOptions defaults;
            // Passes when at least one of the listed fields differs from its default. A value in
            // value_of that equals the default would fail here even though both parsers read it
            // correctly.
            EXPECT_FALSE(got.dither_mode == defaults.dither_mode && got.key_mode == defaults.key_mode &&
                         got.threshold == defaults.threshold && got.nearest == defaults.nearest &&
                         got.orient == defaults.orient && got.crop == defaults.crop &&
                         got.gravity == defaults.gravity && got.fit == defaults.fit && got.border == defaults.border &&
                         got.tone.brightness == defaults.tone.brightness && got.tone.contrast == defaults.tone.contrast &&
                         got.tone.saturation == defaults.tone.saturation && got.tone.gamma == defaults.tone.gamma)
                << word;
        }
    }
}

TEST(CommandLine, HelpAndVersion) {
    // An empty command stands for the general help; "--help", "-h" and a bare "help" all give it.
    EXPECT_EQ(std::get<HelpCommand>(parse({"--help"})).command, "");
    EXPECT_EQ(std::get<HelpCommand>(parse({"-h"})).command, "");
    EXPECT_EQ(std::get<HelpCommand>(parse({"help"})).command, "");
    EXPECT_EQ(std::get<HelpCommand>(parse({"help", "view"})).command, "view");
    // Help wins over anything else on the line, even what would be refused.
    EXPECT_EQ(std::get<HelpCommand>(parse({"extract", "--help"})).command, "extract");
    // This line has one path too few and a scale outside 1 to 16. Either would be refused without
    // -h, and the help is still that of the command named first.
    EXPECT_EQ(std::get<HelpCommand>(parse({"preview", "a", "-h", "--scale", "99"})).command, "preview");
    EXPECT_TRUE(std::holds_alternative<VersionCommand>(parse({"--version"})));
    // An empty command line is a result of its own and not a refusal, so the caller decides what
    // to do with it.
    EXPECT_TRUE(std::holds_alternative<NoCommand>(parse({})));
    for (const char* command : {"view", "preview", "info", "list", "extract", "map"}) {
        SCOPED_TRACE(command);
        const std::string usage = usage_of(command);
        // rfind with position 0 can match only at the very start, so this checks that the text
        // begins with the usage line.
        EXPECT_EQ(usage.rfind("Usage: tolvane " + std::string(command) + " ", 0), 0u);
        // The general text, which an empty name gives, has to mention the command as well.
        EXPECT_NE(usage_of("").find("tolvane " + std::string(command) + " "), std::string::npos);
    }
    // TOLVANE_VERSION is a macro, so the expected text is fixed when the test is compiled.
    EXPECT_EQ(version(), TOLVANE_VERSION);
}

// The usage texts are made from the command table: each option's words, then its description in
// one column for the command (more where a description goes on).
TEST(CommandLine, UsageTextsLineUpEachCommandsOptions) {
    // The longest option text, "-v, --verbose", sets the column: 2 spaces of indent, 13 characters
    // and 4 spaces put the descriptions after 19 characters, and --force is padded to the same
    // place. The text ends without a newline.
    EXPECT_EQ(usage_of("extract"),
              "Usage: tolvane extract <in.pak> <directory> [options]\n"
              "Checks the archive, then writes every file into the directory (created if missing).\n"
              "  --force          replace existing regular files of the same names\n"
              "  -v, --verbose    one line per extracted file\n"
              "Every file is written before anything is printed.");
    // A command without options has neither "[options]" in its first line nor a block of option
    // lines.
    EXPECT_EQ(usage_of("list"),
              "Usage: tolvane list <in.pak>\n"
              "Lists an archive's records, then checks every rule and prints OK or the first broken one.");
    const std::string preview = usage_of("preview");
    // The newlines at both ends make this match a whole line, so an extra space or a changed
    // ending would fail.
    EXPECT_NE(preview.find("\n  -t, --transparent MODE   key mode: alpha (default), black, white or none\n"),
              std::string::npos);
    // A long description goes on in the next line at the same column, here after 27 characters,
    // the same as for --transparent above.
    EXPECT_NE(preview.find("\n  --gravity WORD           what the aspect crop keeps: centre, north, south, east, west,\n"
                           "                           northwest, northeast, southwest, southeast or attention\n"),
              std::string::npos);
    // In the general text a command takes two lines: its synopsis with the options written out,
    // and an indented summary.
    EXPECT_NE(usage_of("").find("\n  tolvane extract <in.pak> <directory> [--force] [-v]\n"
                                "      write an archive's files into a directory\n"),
              std::string::npos);
}

TEST(CommandLine, RefusesWithOneLineThatSaysWhatIsWrong) {
    // `message` leaves out the hint that ends each refusal; the check below adds it.
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // Ranges are tried just outside their limits, such as 0 and 17 for a scale of 1 to 16. The gap
    // 99999999999 does not fit in 32 bits and must be refused, not wrapped into range. "--scale"
    // as the last word lacks a value, while "--scale=" has an empty one, and the two get different
    // messages. Options belong to their command: -d is fine for preview but unknown to view. In
    // the last cases an escape byte and a newline come out as visible text, which keeps the
    // message on one line.
    const std::vector<Case> cases = {
        {{"show", "a.pix"}, "Unknown command: 'show'"},
        {{"--verbose"}, "Unknown command: '--verbose'"},
        {{"view", "a.pix"}, "The view command takes 2 paths, not 1"},
        {{"list", "a.pak", "b.pak"}, "The list command takes 1 path, not 2"},
        {{"extract", "a.pak"}, "The extract command takes 2 paths, not 1"},
        {{"map"}, "The map command takes 1 path, not 0"},
        {{"info"}, "The info command takes at least 1 path, not 0"},
        {{"preview", "a.png"},
         "The preview command takes a picture, an output and at most two target sizes, not 1 path"},
        {{"preview", "a", "b", "1", "2", "3"},
         "The preview command takes a picture, an output and at most two target sizes, not 5 paths"},
        {{"view", "a.pix", "b.png", "--scale"}, "Option --scale needs a value"},
        {{"view", "a.pix", "b.png", "--scale", "0"}, "Invalid scale '0': give a whole number from 1 to 16"},
        {{"view", "a.pix", "b.png", "--scale=17"}, "Invalid scale '17': give a whole number from 1 to 16"},
        {{"view", "a.pix", "b.png", "--scale", "+2"}, "Invalid scale '+2': give a whole number from 1 to 16"},
        {{"view", "a.pix", "b.png", "--scale="}, "Invalid scale '': give a whole number from 1 to 16"},
        {{"view", "a.pix", "b.png", "--force=yes"}, "Option --force takes no value"},
        {{"map", "a.prg", "--gap", "0"}, "Invalid gap '0': give a whole number from 1 to 65536"},
        {{"map", "a.prg", "--gap", "99999999999"}, "Invalid gap '99999999999': give a whole number from 1 to 65536"},
        {{"list", "a.pak", "--force"}, "Unknown option for list: '--force'"},
        {{"view", "a.pix", "b.png", "-s"}, "Unknown option for view: '-s'"},
        {{"view", "a.pix", "b.png", "-d"}, "Unknown option for view: '-d'"},
        {{"preview", "a", "b", "0"}, "Invalid target width '0': give a whole number from 1 to 65535"},
        {{"preview", "a", "b", "--gravity", "up"},
         "Invalid --gravity \"up\": give centre, north, south, east, west, northwest, northeast, southwest, southeast "
         "or attention"},
        {{"preview", "a", "b", "--fit=1"}, "Option --fit takes no value"},
        {{"preview", "a", "b", "--gamma"}, "Option --gamma needs a value"},
        {{"preview", "a", "b", "10", "65536"}, "Invalid target height '65536': give a whole number from 1 to 65535"},
        {{"preview", "a", "b", "--dither-mode", "fancy"},
         "Unknown dither mode 'fancy': choose none, classic, linear or ordered"},
        {{"preview", "a", "b", "-t", "green"}, "Unknown key mode 'green': choose alpha, black, white or none"},
        {{"preview", "a", "b", "--threshold", "256"}, "Invalid threshold '256': give a whole number from 0 to 255"},
        // Words from the command line are shown escaped, never raw.
        {{"view", "a.pix", "b.png", "--\x1B[2J"}, "Unknown option for view: '--\\x1B[2J'"},
        {{"sh\now"}, "Unknown command: 'sh\\now'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse(c.words);
            // Reached only when parse() did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const tolvane::Failure& failure) {
            // Compares the complete text, so the hint after the message is checked for each case.
            EXPECT_EQ(failure.what(), c.message + ". Try 'tolvane --help'.");
            EXPECT_EQ(failure.status(), USAGE_STATUS);
        }
    }
}

TEST(CommandLine, PathsMayBeginWithADashAfterTheEndOfOptions) {
    // After "--" the word "--scale" is the output path; it neither asks for a value nor is refused
    // for lacking one.
    const auto view = std::get<ViewCommand>(parse({"view", "--", "-a.pix", "--scale"}));
    EXPECT_EQ(view.input, "-a.pix");
    EXPECT_EQ(view.output, "--scale");
    // A lone "-" needs no "--" before it to count as a path.
    EXPECT_EQ(std::get<ListCommand>(parse({"list", "-"})).input, "-");
}

}  // namespace
