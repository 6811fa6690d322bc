// A program run inside another on one thread: its console lines and its output file are taken
// over for that thread alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console.hpp"
#include "files.hpp"
#include "process_runner.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The second thread prints while the first thread's capture is still active, yet its line must go
// to its own list. Joining it before "second" is printed fixes the order of events.
TEST(RunInside, ConsoleLinesAreKeptForTheCapturingThreadOnly) {
    std::vector<CapturedLine> lines;
    std::vector<CapturedLine> other_lines;
    {
        const ConsoleCapture capture(lines);
        print_out("first");
        std::thread other([&] {
            const ConsoleCapture other_capture(other_lines);
            print_err("from the other thread");
        });
        other.join();
        print_err("second");
    }
    // Both streams share one list in the order of printing, with each line marked by its stream
    // and held without a line end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].stream, StandardStream::Output);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[1].stream, StandardStream::Error);
    EXPECT_EQ(lines[1].text, "second");
    ASSERT_EQ(other_lines.size(), 1u);
    EXPECT_EQ(other_lines[0].text, "from the other thread");
}

// The redirect changes one path on one thread. Another path on the same thread, and the same path
// on another thread, are created under their own names.
TEST(RunInside, AnOutputIsCreatedUnderItsTemporaryNameOnItsThreadOnly) {
    const ScratchDir scratch;
    const std::string output = (scratch / "out.bin").string();
    const std::string temporary = (scratch / ".out.bin.part").string();
    {
        const OutputRedirect redirect(output, temporary);
        OutputFile::create(output).write(std::span<const std::uint8_t>(std::vector<std::uint8_t>{1, 2}));
        OutputFile::create((scratch / "other.bin").string());
        std::thread other([&] { OutputFile::create(output); });
        other.join();
    }
    // The two bytes went to the temporary name, which is still there after the redirect has ended.
    // The real name has 0 bytes because only the other thread created it, without writing.
    EXPECT_EQ(fs::file_size(temporary), 2u);
    EXPECT_EQ(fs::file_size(output), 0u);
    EXPECT_TRUE(fs::exists(scratch / "other.bin"));
    // Once the redirect is gone, the path is the path again.
    OutputFile::create(output).write(std::span<const std::uint8_t>(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(fs::file_size(output), 3u);
}

}  // namespace
}  // namespace tolvane
