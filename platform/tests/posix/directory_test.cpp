// Directories made with their parents, and entries looked up and written through an open
// directory handle.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "directory.hpp"
#include "failure.hpp"
#include "process_runner.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::io_error_of;
using testing::ScratchDir;
using testing::write_file;

// The description of the IoError that `action` throws, or "no error".
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(CreateDirectories, MakesMissingParentsAndAcceptsExistingDirectories) {
    ScratchDir scratch;
    const fs::path deep = scratch / "a" / "b" / "c";
    create_directories(deep.string());
    EXPECT_TRUE(fs::is_directory(deep));
    fs::create_directory_symlink(scratch / "a", scratch / "link");
    for (const std::string& path : {deep.string(), deep.string() + "/", (scratch / "a").string() + "//b",
                                    scratch.path().string(), std::string("/"), (scratch / "link").string()}) {
        EXPECT_EQ(io_error_of([&] { create_directories(path); }), "no error") << path;
    }
    create_directories((scratch / "link" / "d").string());
    EXPECT_TRUE(fs::is_directory(scratch / "a" / "d"));
}

TEST(CreateDirectories, RefusesWhatIsNotADirectory) {
    ScratchDir scratch;
    write_file(scratch / "file", std::string("x"));
    fs::create_symlink(scratch / "missing", scratch / "dangling");
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {(scratch / "file").string(), "Not a directory (os error 20)"},
        {(scratch / "file" / "sub").string(), "Not a directory (os error 20)"},
        {(scratch / "dangling").string(), "Not a directory (os error 20)"},
        {"", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(io_error_of([&] { create_directories(c.path); }), c.error) << c.path;
    EXPECT_FALSE(fs::exists(scratch / "missing"));
    EXPECT_EQ(read_file(scratch / "file"), bytes("x"));
}

TEST(DirectoryHandle, OpensOnlyDirectories) {
    ScratchDir scratch;
    write_file(scratch / "file", std::string("x"));
    EXPECT_EQ(io_error_of([&] { DirectoryHandle::open((scratch / "file").string()); }),
              "Not a directory (os error 20)");
    EXPECT_EQ(io_error_of([&] { DirectoryHandle::open((scratch / "missing").string()); }),
              "No such file or directory (os error 2)");
}

TEST(DirectoryHandle, EntryStatusDoesNotFollowLinks) {
    ScratchDir scratch;
    write_file(scratch / "file", std::string("x"));
    fs::create_hard_link(scratch / "file", scratch / "second_name");
    write_file(scratch / "single", std::string("y"));
    fs::create_directory(scratch / "dir");
    fs::create_symlink(scratch / "single", scratch / "link");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    const DirectoryHandle handle = DirectoryHandle::open(scratch.path().string());
    struct Case {
        std::string name;
        EntryKind kind;
        std::uint64_t link_count;  // 0: not compared (a directory's count depends on the file system)
    };
    const std::vector<Case> cases = {
        {"single", EntryKind::RegularFile, 1}, {"file", EntryKind::RegularFile, 2},
        {"link", EntryKind::SymbolicLink, 1},  {"dir", EntryKind::Directory, 0},
        {"fifo", EntryKind::Other, 1},
    };
    for (const Case& c : cases) {
        const auto status = handle.entry_status(c.name);
        ASSERT_TRUE(status) << c.name;
        EXPECT_EQ(status->kind, c.kind) << c.name;
        if (c.link_count != 0) {
            EXPECT_EQ(status->link_count, c.link_count) << c.name;
        }
    }
    EXPECT_FALSE(handle.entry_status("missing"));
}

TEST(DirectoryHandle, NamesMustBeSingleEntries) {
    ScratchDir scratch;
    fs::create_directory(scratch / "in");
    const DirectoryHandle handle = DirectoryHandle::open((scratch / "in").string());
    for (const std::string name : {"", ".", "..", "../escaped", "sub/file", "/tmp"}) {
        EXPECT_EQ(io_error_of([&] { handle.entry_status(name); }), "Invalid argument (os error 22)") << name;
        for (const ExistingEntry existing : {ExistingEntry::Refuse, ExistingEntry::ReplaceRegular}) {
            EXPECT_EQ(io_error_of([&] { handle.write_file(name, bytes("x"), existing); }),
                      "Invalid argument (os error 22)")
                << name;
        }
    }
    EXPECT_FALSE(fs::exists(scratch / "escaped"));
}

TEST(DirectoryHandle, NewFilesAreCreatedAndNeverReplaceAnything) {
    ScratchDir scratch;
    write_file(scratch / "old", std::string("old content"));
    fs::create_symlink(scratch / "elsewhere", scratch / "dangling");
    const DirectoryHandle handle = DirectoryHandle::open(scratch.path().string());
    handle.write_file("new", bytes("fresh"), ExistingEntry::Refuse);
    handle.write_file("empty", {}, ExistingEntry::Refuse);
    EXPECT_EQ(read_file(scratch / "new"), bytes("fresh"));
    EXPECT_EQ(read_file(scratch / "empty"), bytes(""));
    for (const std::string name : {"old", "dangling", "new"}) {
        EXPECT_EQ(io_error_of([&] { handle.write_file(name, bytes("x"), ExistingEntry::Refuse); }),
                  "File exists (os error 17)")
            << name;
    }
    EXPECT_EQ(read_file(scratch / "old"), bytes("old content"));
    EXPECT_EQ(read_file(scratch / "new"), bytes("fresh"));
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));
}

TEST(DirectoryHandle, ReplacesOnlyARegularFileWithNoOtherNames) {
    ScratchDir scratch;
    fs::create_directory(scratch / "out");
    const fs::path out = scratch / "out";
    write_file(scratch / "outside", std::string("outside"));
    write_file(out / "plain", std::string("a longer old content"));
    fs::create_symlink(scratch / "outside", out / "link");
    fs::create_hard_link(scratch / "outside", out / "hard");
    fs::create_directory(out / "dir");
    ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((out / "read_fifo").c_str(), 0600), 0);
    // A FIFO with a reader opens for writing; without one the open fails at once.
    const int reader = ::open((out / "read_fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    const DirectoryHandle handle = DirectoryHandle::open(out.string());
    handle.write_file("plain", bytes("short"), ExistingEntry::ReplaceRegular);
    handle.write_file("missing", bytes("made"), ExistingEntry::ReplaceRegular);
    EXPECT_EQ(read_file(out / "plain"), bytes("short"));
    EXPECT_EQ(read_file(out / "missing"), bytes("made"));

    struct Case {
        std::string name;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"link", "Too many levels of symbolic links (os error 40)"},
        {"hard", "file has other links"},
        {"dir", "Is a directory (os error 21)"},
        {"fifo", "No such device or address (os error 6)"},
        {"read_fifo", "not a regular file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io_error_of([&] { handle.write_file(c.name, bytes("x"), ExistingEntry::ReplaceRegular); }),
                  c.error)
            << c.name;
    }
    char buffer[8];
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0);  // nothing reached the FIFO
    ::close(reader);
    EXPECT_EQ(read_file(scratch / "outside"), bytes("outside"));
    EXPECT_TRUE(fs::is_symlink(out / "link"));
    EXPECT_TRUE(fs::is_empty(out / "dir"));
}

TEST(DirectoryHandle, WritesIntoTheDirectoryItOpenedAfterThePathChanges) {
    ScratchDir scratch;
    fs::create_directory(scratch / "out");
    const DirectoryHandle handle = DirectoryHandle::open((scratch / "out").string());
    fs::rename(scratch / "out", scratch / "moved");
    fs::create_directory_symlink(scratch / "decoy", scratch / "out");
    fs::create_directory(scratch / "decoy");
    handle.write_file("file", bytes("here"), ExistingEntry::Refuse);
    EXPECT_EQ(read_file(scratch / "moved" / "file"), bytes("here"));
    EXPECT_TRUE(fs::is_empty(scratch / "decoy"));
}

}  // namespace
}  // namespace tolvane
