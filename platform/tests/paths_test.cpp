// Where a path's components start: the Windows prefixes, and a path cut before its final
// component on this system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths.hpp"

namespace tolvane {
namespace {

// Each case pairs a path with the number of leading bytes that belong to a drive, share or device,
// so that no component is looked for inside them. The separator after the prefix is not counted:
// \\server\share is 2 + 6 + 1 + 5 = 14 bytes, with or without a path behind it, and
// \\?\UNC\server\share is 8 + 12 = 20. The cases run on every system, as the function works on the
// text alone.
TEST(Paths, WindowsPrefixesBelongToNoComponent) {
    struct Case {
        std::string path;
        std::size_t prefix;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"rom2000.bin", 0},
        {"/usr/lib", 0},
        {"\\dir\\file", 0},
        {"C:rom2000.bin", 2},
        {"c:\\roms\\A000.bin", 2},
        {"C:", 2},
        {"\\\\server\\share\\roms\\x.bin", 14},
        {"//server/share/x.bin", 14},
        {"\\\\server\\share", 14},
        {"\\\\server", 8},
        {"\\\\?\\C:\\roms\\x.bin", 6},
        {"\\\\?\\UNC\\server\\share\\x.bin", 20},
        {"\\\\?\\UNC", 7},
        {"\\\\?\\Volume{1234}\\x.bin", 16},
        {"\\\\.\\COM1", 8},
        {"\\\\.\\C:\\x", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_path_prefix_length(c.path), c.prefix) << c.path;
}

TEST(Paths, SplitBeforeTheFinalComponent) {
    struct Case {
        std::string path;
        std::string directory;
        std::string name;
    };
    // The directory is written so that it can be opened as it stands: a bare name gives ".", and a
    // file in the root keeps "/". A trailing separator leaves an empty name, and ".." is split off
    // like any other name.
    std::vector<Case> cases = {
        {"out.png", ".", "out.png"},
        {"/out.png", "/", "out.png"},
        {"dir/out.png", "dir", "out.png"},
        {"a/b/out.png", "a/b", "out.png"},
        {"dir/", "dir", ""},
        {"dir/..", "dir", ".."},
    };
#if defined(_WIN32)
    // "C:out.png" is relative to the current directory of drive C, hence "C:.", while "C:\" keeps
    // its separator because "C:" alone would mean that current directory.
    const std::vector<Case> system_cases = {
        {"dir\\out.png", "dir", "out.png"},
        {"C:out.png", "C:.", "out.png"},
        {"C:\\out.png", "C:\\", "out.png"},
        {"C:\\pics\\out.png", "C:\\pics", "out.png"},
        {"\\\\server\\share\\out.png", "\\\\server\\share\\", "out.png"},
        {"\\\\?\\C:\\pics\\out.png", "\\\\?\\C:\\pics", "out.png"},
        {"\\\\server\\share", "\\\\server\\share", ""},
    };
#else
    // A backslash is an ordinary character of a name here.
    const std::vector<Case> system_cases = {
        {"dir\\out.png", ".", "dir\\out.png"},
        {"C:out.png", ".", "C:out.png"},
        {"a/b\\c", "a", "b\\c"},
    };
#endif
    cases.insert(cases.end(), system_cases.begin(), system_cases.end());
    for (const Case& c : cases) {
        const ParentAndName split = split_final_component(c.path);
        EXPECT_EQ(split.directory, c.directory) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
    }
}

}  // namespace
}  // namespace tolvane
