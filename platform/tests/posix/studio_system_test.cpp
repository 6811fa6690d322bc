// The system calls behind the studio: a private folder removed with its files, path status that
// sees a rewrite, the head of a file read without following a link, random bytes, and a stop
// request or a wake ending a wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "failure.hpp"
#include "file_head.hpp"
#include "directory.hpp"
#include "private_folder.hpp"
#include "process_runner.hpp"
#include "random_bytes.hpp"
#include "stop_signals.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// TMPDIR points into the scratch directory while the folder is made, which shows where
// PrivateFolder puts it, and is put back at the end for the tests that follow.
TEST(PrivateFolder, IsTheUsersAloneAndGoesWithItsFiles) {
    const ScratchDir scratch;
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards "old"
    // only tells whether the variable was set at all.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", scratch.path().c_str(), 1);
    std::string path;
    {
        // The folder object ends with this block while b.png is still inside, so its removal has
        // to take remaining files along. The path is kept outside to check that.
        const PrivateFolder folder = PrivateFolder::create("studio-");
        path = folder.path();
        EXPECT_EQ(fs::path(path).parent_path(), scratch.path());
        EXPECT_EQ(fs::path(path).filename().string().rfind("studio-", 0), 0u);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // The mask drops the file type bits and leaves the permissions: everything for the owner,
        // nothing for group or others.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        write_file(folder.path_of("a.png"), std::string("a"));
        write_file(folder.path_of("b.png"), std::string("b"));
        folder.remove_file("a.png");
        EXPECT_FALSE(fs::exists(folder.path_of("a.png")));
        EXPECT_TRUE(fs::exists(folder.path_of("b.png")));
    }
    EXPECT_FALSE(fs::exists(path));
    if (old) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// The rewrite keeps five bytes and the modification time is set back, so size and time both match
// the old status. The two must still compare unequal, which means equality has to rest on more
// than these fields.
TEST(PathStatus, SeesARewriteWithTheOldSizeAndTime) {
    const ScratchDir scratch;
    const fs::path file = scratch / "picture.png";
    write_file(file, std::string("12345"));
    const PathStatus before = path_status(file.string());
    EXPECT_TRUE(before.regular_file);
    EXPECT_EQ(before.size, 5u);
    EXPECT_EQ(path_status(file.string()), before);
    const auto time = fs::last_write_time(file);
    write_file(file, std::string("54321"));
    fs::last_write_time(file, time);
    const PathStatus after = path_status(file.string());
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_NE(after, before);
    EXPECT_EQ(path_status(scratch.path().string()).kind, EntryKind::Directory);
    try {
        path_status((scratch / "missing").string());
        ADD_FAILURE() << "a missing file has a stamp";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.description(), "No such file or directory (os error 2)");
    }
    // real_path resolves the "." and is compared with fs::canonical, since the scratch path may
    // itself contain links. A missing path gives nullopt here, where path_status throws.
    EXPECT_EQ(real_path((scratch / "." / "picture.png").string()), fs::canonical(file).string());
    EXPECT_EQ(real_path((scratch / "missing").string()), std::nullopt);
}

// A file shorter than the request gives the bytes it has: asking for 4 of "PI" returns 2. The link
// is refused although its target can be read.
TEST(FileHead, ReadsAtMostTheBytesAskedAndNeverThroughALink) {
    const ScratchDir scratch;
    write_file(scratch / "long", std::string("PIX4 and more"));
    write_file(scratch / "short", std::string("PI"));
    fs::create_symlink("long", scratch / "link");
    EXPECT_EQ(read_file_head((scratch / "long").string(), 4), (std::vector<std::uint8_t>{'P', 'I', 'X', '4'}));
    EXPECT_EQ(read_file_head((scratch / "short").string(), 4), (std::vector<std::uint8_t>{'P', 'I'}));
    EXPECT_THROW(read_file_head((scratch / "link").string(), 4), IoError);
    // A FIFO with no writer is not waited on.
    ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(read_file_head((scratch / "fifo").string(), 4).empty());
}

// Both arrays start as zeros, so they would stay equal if nothing were filled in. Two random fills
// of 64 bytes agree with a chance of only 1 in 2^512.
TEST(RandomBytes, FillEveryByte) {
    std::array<std::uint8_t, 64> first{};
    std::array<std::uint8_t, 64> second{};
    fill_random_bytes(first);
    fill_random_bytes(second);
    EXPECT_NE(first, second);
}

// wait returns true for a stop request and false for a wake, and the same object serves a second
// wait after the first has ended.
TEST(StopSignals, AStopRequestOrAWakeEndsTheWait) {
    StopSignals signals;
    bool stopped = false;
    std::thread waiter([&] { stopped = signals.wait(); });
    // StopSignals has to exist before this, because SIGHUP ends the process by default. The signal
    // may come before the thread has reached wait, and must not be lost then. The same goes for
    // the wake below.
    kill(getpid(), SIGHUP);
    waiter.join();
    EXPECT_TRUE(stopped);
    std::thread woken([&] { stopped = signals.wait(); });
    signals.wake();
    woken.join();
    EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace tolvane
