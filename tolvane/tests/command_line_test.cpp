// The command line: each command's paths and options, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "command_line.hpp"
#include "failure.hpp"

namespace {

using namespace tolvane::tool;

Command parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tolvane");
    return parse_command_line(words);
}

TEST(CommandLine, ReadsEachCommandWithItsOptionsAnywhere) {
    const auto view = std::get<ViewCommand>(parse({"view", "--scale", "3", "a.pix", "b.png"}));
    EXPECT_EQ(view.input, "a.pix");
    EXPECT_EQ(view.output, "b.png");
    EXPECT_EQ(view.scale, 3u);
    EXPECT_EQ(std::get<ViewCommand>(parse({"view", "a.pix", "b.png"})).scale, 1u);

    EXPECT_EQ(std::get<ListCommand>(parse({"list", "x.pak"})).input, "x.pak");

    const auto extract = std::get<ExtractCommand>(parse({"extract", "x.pak", "--force", "out"}));
    EXPECT_EQ(extract.directory, "out");
    EXPECT_TRUE(extract.force);
    EXPECT_FALSE(std::get<ExtractCommand>(parse({"extract", "x.pak", "out"})).force);

    EXPECT_EQ(std::get<MapCommand>(parse({"map", "x.prg"})).gap, DEFAULT_GAP);
    EXPECT_EQ(std::get<MapCommand>(parse({"map", "x.prg", "--gap", "1"})).gap, 1u);

    EXPECT_TRUE(std::holds_alternative<HelpCommand>(parse({"--help"})));
    EXPECT_TRUE(std::holds_alternative<HelpCommand>(parse({"help", "view"})));
}

TEST(CommandLine, PathsMayBeginWithADashAfterTheEndOfOptions) {
    const auto view = std::get<ViewCommand>(parse({"view", "--", "-a.pix", "--scale"}));
    EXPECT_EQ(view.input, "-a.pix");
    EXPECT_EQ(view.output, "--scale");
    EXPECT_EQ(std::get<ListCommand>(parse({"list", "-"})).input, "-");
}

TEST(CommandLine, RefusesWithAMessageAndTheUsageText) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "No command given"},
        {{"show", "a.pix"}, "Unknown command: show"},
        {{"view", "a.pix"}, "The view command takes 2 paths, not 1"},
        {{"list", "a.pak", "b.pak"}, "The list command takes 1 path, not 2"},
        {{"extract", "a.pak"}, "The extract command takes 2 paths, not 1"},
        {{"map"}, "The map command takes 1 path, not 0"},
        {{"view", "a.pix", "b.png", "--scale"}, "Option --scale needs a value"},
        {{"view", "a.pix", "b.png", "--scale", "0"}, "Invalid scale '0': give a whole number from 1 to 16"},
        {{"view", "a.pix", "b.png", "--scale", "17"}, "Invalid scale '17': give a whole number from 1 to 16"},
        {{"view", "a.pix", "b.png", "--scale", "+2"}, "Invalid scale '+2': give a whole number from 1 to 16"},
        {{"map", "a.prg", "--gap", "0"}, "Invalid gap '0': give a whole number from 1 to 65536"},
        {{"map", "a.prg", "--gap", "99999999999"}, "Invalid gap '99999999999': give a whole number from 1 to 65536"},
        {{"list", "a.pak", "--force"}, "Unknown option for list: --force"},
        {{"view", "a.pix", "b.png", "-s"}, "Unknown option for view: -s"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.words);
            ADD_FAILURE() << c.message;
        } catch (const tolvane::Failure& failure) {
            EXPECT_EQ(failure.what(), c.message + "\n" + std::string(USAGE));
            EXPECT_EQ(failure.status(), USAGE_STATUS);
        }
    }
}

}  // namespace
