/*
 * Files are written through OutputFile and read back with read_whole_file, and failures are
 * expected as an IoError with a readable description. Ordinary files live in a ScratchDir of the
 * test's own, while the Linux devices /dev/zero and /dev/full supply input that does not end and
 * output that cannot be stored. The last test goes below OutputFile and gives write_all a pipe,
 * with a forked child writing and the parent reading.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "failure.hpp"
#include "files.hpp"
#include "process_runner.hpp"

namespace tolvane {
namespace {

using testing::ScratchDir;

TEST(Files, RoundTripThroughOutputFile) {
    ScratchDir dir;
    const std::string path = (dir / "out.bin").string();
    Bytes content(100000);
    // The cast keeps the low eight bits, so the bytes vary along the file: index 37 gives 259,
    // stored as 3.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    testing::write_file(path, std::string("a much longer old content that must vanish"));
    {
        // The block ends the OutputFile's life before the file is read back.
        auto file = OutputFile::create(path);
        file.write(std::span<const std::uint8_t>(content));
    }
    EXPECT_EQ(read_whole_file(path), content);
}

TEST(Files, ErrorsCarryTheSystemDescription) {
    ScratchDir dir;
    try {
        read_whole_file((dir / "missing").string());
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.description(), "No such file or directory (os error 2)");
    }
    try {
        read_whole_file(dir.path().string());
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.description(), "Is a directory (os error 21)");
    }
    try {
        // The parent "no" does not exist, and OutputFile::create reports that without making it.
        OutputFile::create((dir / "no" / "such").string());
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.description(), "No such file or directory (os error 2)");
    }
}

// The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9. The result is an
// error, not a shortened content.
TEST(Files, ReadsUpToALimit) {
    ScratchDir dir;
    const std::string path = (dir / "ten.bin").string();
    testing::write_file(path, std::string(10, 'x'));
    EXPECT_EQ(read_whole_file(path, 10).size(), 10u);
    try {
        read_whole_file(path, 9);
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.description(), "file is larger than 9 bytes");
    }
    // A file whose size is not known beforehand is stopped while it is read.
    EXPECT_THROW(read_whole_file("/dev/zero", 100000), IoError);
}

// /dev/full can be opened but refuses each write, so the error has to come from write itself, even
// for ten bytes.
TEST(Files, WriteToAFullDeviceFails) {
    auto file = OutputFile::create("/dev/full");
    const Bytes data(10, 1);
    try {
        file.write(std::span<const std::uint8_t>(data));
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.description(), "No space left on device (os error 28)");
    }
}

TEST(Files, PartialWritesContinueWithTheRest) {
    // A pipe takes at most its capacity per write while the reader drains it slowly.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const Bytes data(1 << 20, 0x5A);
    // Writer and reader must be separate processes: 1 MiB is more than a pipe normally holds, so a
    // single process would block in write_all with nobody reading.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        write_all(fds[1], std::as_bytes(std::span(data)));
        // _exit skips the exit handlers and stdio buffers that the child inherited from the test
        // program.
        _exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now; otherwise read would not return 0 after the
    // child exits, and the loop would hang.
    Bytes got;
    std::uint8_t buffer[1000];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) got.insert(got.end(), buffer, buffer + n);
    ::close(fds[0]);
    EXPECT_EQ(got, data);
}

}  // namespace
}  // namespace tolvane
