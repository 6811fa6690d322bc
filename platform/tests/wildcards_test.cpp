// Wildcards as Windows programs expand them: what a pattern matches, and the paths an argument
// stands for in a folder of files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.hpp"
#include "wildcards.hpp"

namespace tolvane {
namespace {

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

TEST(Wildcards, PatternsMatchWholeNames) {
    struct Case {
        std::string pattern;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*.bin", "basic2000.bin", true},
        {"*.bin", "basic2000.bin.bak", false},
        {"*.bin", ".bin", true},
        {"*.BIN", "rom.bin", true},
        {"rom?000.bin", "rom2000.bin", true},
        {"rom?000.bin", "rom20000.bin", false},
        {"rom?000.bin", "rom000.bin", false},
        {"?", "\xC3\xA9", true},              // one character of two bytes
        {"??", "\xC3\xA9", false},
        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9.pak", true},
        {"*a*b*c", "aXbYbZc", true},
        {"*a*b*c", "aXbYcZb", false},
        {"*", "", true},
        {"**", "anything", true},
        {"a*", "b", false},
        {"*.p?k", "game.pak", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matches_wildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(Wildcards, AnArgumentStandsForTheEntriesItMatchesSorted) {
    testing::ScratchDir scratch;
    for (const char* name : {"monitor_a000.bin", "Basic2000.bin", "c.txt", "a.bin", "roms/game6000.bin"}) {
        std::filesystem::create_directories((scratch / name).parent_path());
        testing::write_file(scratch / name, std::string("x"));
    }
    const std::string folder = utf8_path(scratch.path()) + "/";
    struct Case {
        std::string argument;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {folder + "*.bin", {folder + "a.bin", folder + "Basic2000.bin", folder + "monitor_a000.bin"}},
        {folder + "?.*", {folder + "a.bin", folder + "c.txt"}},
        {folder + "roms/*", {folder + "roms/game6000.bin"}},
        {folder + "r*", {folder + "roms"}},
        // Nothing matches, the folder cannot be listed, or the wildcard is not in the final
        // component: the argument stays as it is.
        {folder + "*.pak", {folder + "*.pak"}},
        {folder + "missing/*.bin", {folder + "missing/*.bin"}},
        {folder + "r*/*.bin", {folder + "r*/*.bin"}},
        {folder + "c.txt", {folder + "c.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_wildcards(c.argument), c.paths) << c.argument;
}

}  // namespace
}  // namespace tolvane
