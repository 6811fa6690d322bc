// Names Windows cannot hold as given, on every system; and names that are one entry's name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "entry_names.hpp"

namespace tolvane {
namespace {

// The table fixes the exact message as well as the verdict. Its device cases show that letter
// case, everything from the first dot on and a blank before that dot do not matter: "Nul.tar.gz"
// is still NUL and "prn .txt" is still PRN.
TEST(EntryNames, WindowsRefusesDevicesTrailingDotsAndItsReservedCharacters) {
    struct Case {
        std::string name;
        std::optional<std::string> problem;
    };
    // The bytes C2 B9 are a superscript one in UTF-8, which Windows accepts as the digit of a COM
    // device.
    const std::vector<Case> cases = {
        {"CON", "name is the device CON on Windows"},
        {"con.pix", "name is the device CON on Windows"},
        {"aux.txt", "name is the device AUX on Windows"},
        {"Nul.tar.gz", "name is the device NUL on Windows"},
        {"prn .txt", "name is the device PRN on Windows"},
        {"com1", "name is the device COM1 on Windows"},
        {"LPT9.bin", "name is the device LPT9 on Windows"},
        {"COM\xC2\xB9", "name is the device COM\xC2\xB9 on Windows"},
        {"conout$", "name is the device CONOUT$ on Windows"},
        {"trail.", "name ends in '.', which Windows drops"},
        {"trail ", "name ends in ' ', which Windows drops"},
        {"a:b", "name holds ':', which Windows does not allow"},
        {"what?", "name holds '?', which Windows does not allow"},
        {"a\\b", "name holds '\\', which Windows does not allow"},
        {"tab\there", "name holds a control character, which Windows does not allow"},
        // Fine: a device's name inside a longer one, after a dot, or with a number past 9.
        {"console.pix", std::nullopt},
        {"icon.pix", std::nullopt},
        {"x.con", std::nullopt},
        {"COM10", std::nullopt},
        {"LPT", std::nullopt},
        {".hidden", std::nullopt},
        {"..x", std::nullopt},
        {"Name.txt", std::nullopt},
        {"\xC3\xA9t\xC3\xA9.pix", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_entry_name_problem(c.name), c.problem) << c.name;
}

TEST(EntryNames, SameNameByThisSystemsRule) {
    EXPECT_TRUE(same_entry_name("Name.txt", "Name.txt"));
    EXPECT_FALSE(same_entry_name("Name.txt", "Name.txx"));
#if defined(_WIN32)
    // Windows ignores letter case in names. The next pair shows that this holds beyond ASCII,
    // where folding only A to Z would find the names different.
    EXPECT_TRUE(same_entry_name("Name.txt", "name.TXT"));
    EXPECT_TRUE(same_entry_name("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));  // Été and éTÉ
    // The general check follows the system it runs on: here it gives the Windows answer, while in
    // the other branch the same name has no problem.
    EXPECT_EQ(entry_name_problem("con.pix"), windows_entry_name_problem("con.pix"));
#else
    EXPECT_FALSE(same_entry_name("Name.txt", "name.txt"));
    EXPECT_EQ(entry_name_problem("con.pix"), std::nullopt);
#endif
}

}  // namespace
}  // namespace tolvane
