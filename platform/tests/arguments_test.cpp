// Arguments as a program receives them, through a child process: every one arrives whole, and
// one that is not text ends the run before anything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.hpp"

namespace tolvane {
namespace {

TEST(Arguments, ArriveWholeAsUtf8Text) {
    const std::vector<std::string> arguments = {
        "plain", "\xC3\xB1" "and\xC3\xBA", "\xE6\x97\xA5\xE6\x9C\xAC", "with space", "tab\there",
        "quote\"inside", "back\\slash\\", "trailing\\\\", "\\\"", "",
    };
    const testing::RunResult result = testing::run(ARGUMENT_ECHO_EXE, arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "\"plain\"\n\"\xC3\xB1" "and\xC3\xBA\"\n\"\xE6\x97\xA5\xE6\x9C\xAC\"\n\"with space\"\n\"tab\\there\"\n"
              "\"quote\\\"inside\"\n\"back\\\\slash\\\\\"\n\"trailing\\\\\\\\\"\n\"\\\\\\\"\"\n\"\"\n");
    EXPECT_EQ(result.err, "");
}

#if !defined(_WIN32)
// Windows passes arguments as UTF-16 text: its counterpart is the lone surrogate test.
TEST(Arguments, BytesThatAreNotTextEndTheRun) {
    const testing::RunResult result = testing::run(ARGUMENT_ECHO_EXE, {"fine", "caf\xE9"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: argument 2 is not valid UTF-8 text: \"caf\\xE9\"\n");
}
#endif

}  // namespace
}  // namespace tolvane
