// Directories made with their parents, and entries looked up and created through an open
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

// Paths that already lead to a directory are accepted in several spellings: with a trailing or
// doubled slash, as the root, and through a symbolic link.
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
    // A missing directory below a link is made in the link's target, so link/d turns up as a/d.
    create_directories((scratch / "link" / "d").string());
    EXPECT_TRUE(fs::is_directory(scratch / "a" / "d"));
}

// What stands in the way is reported and left alone, whether it is the final component or a parent
// of it.
TEST(CreateDirectories, RefusesWhatIsNotADirectory) {
    ScratchDir scratch;
    write_file(scratch / "file", std::string("x"));
    fs::create_symlink(scratch / "missing", scratch / "dangling");
    struct Case {
        std::string path;
        std::string error;
    };
    // A plain mkdir on an existing file or link would report that it exists (error 17). The
    // expected text is "Not a directory" instead, which tells the caller why the path cannot
    // serve. The empty path gives error 2, not a silent success.
    const std::vector<Case> cases = {
        {(scratch / "file").string(), "Not a directory (os error 20)"},
        {(scratch / "file" / "sub").string(), "Not a directory (os error 20)"},
        {(scratch / "dangling").string(), "Not a directory (os error 20)"},
        {"", "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(io_error_of([&] { create_directories(c.path); }), c.error) << c.path;
    // The dangling link must not be followed to make its target, and the file must keep its
    // content.
    EXPECT_FALSE(fs::exists(scratch / "missing"));
    EXPECT_EQ(read_file(scratch / "file"), bytes("x"));
}

// Opening reports a file in the way and a missing path as two different errors, and it does not
// create the missing directory.
TEST(DirectoryHandle, OpensOnlyDirectories) {
    ScratchDir scratch;
    write_file(scratch / "file", std::string("x"));
    EXPECT_EQ(io_error_of([&] { DirectoryHandle::open((scratch / "file").string()); }),
              "Not a directory (os error 20)");
    EXPECT_EQ(io_error_of([&] { DirectoryHandle::open((scratch / "missing").string()); }),
              "No such file or directory (os error 2)");
}

// The link has to be reported as a link, although the file it points to would give RegularFile
// with the same count of 1. "file" counts 2 because second_name is a hard link to it, while a
// symbolic link adds nothing to the count of its target, so "single" stays at 1.
TEST(DirectoryHandle, EntryStatusDoesNotFollowLinks) {
    ScratchDir scratch;
    write_file(scratch / "file", std::string("x"));
    fs::create_hard_link(scratch / "file", scratch / "second_name");
    write_file(scratch / "single", std::string("y"));
    fs::create_directory(scratch / "dir");
    fs::create_symlink(scratch / "single", scratch / "link");
    // A FIFO is neither file, directory nor link, so it exercises EntryKind::Other.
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
    // A missing entry is an empty result, not an IoError, so callers can test for it without
    // catching anything.
    EXPECT_FALSE(handle.entry_status("missing"));
}

// Both calls refuse a name that is empty, is "." or "..", or contains a slash, with error 22.
// Otherwise a name could lead out of the directory that the handle stands for.
TEST(DirectoryHandle, NamesMustBeSingleEntries) {
    ScratchDir scratch;
    fs::create_directory(scratch / "in");
    // The handle is on "in", one level below the scratch directory, so a file made through
    // "../escaped" would land where the last check looks for it.
    const DirectoryHandle handle = DirectoryHandle::open((scratch / "in").string());
    for (const std::string name : {"", ".", "..", "../escaped", "sub/file", "/tmp"}) {
        EXPECT_EQ(io_error_of([&] { handle.entry_status(name); }), "Invalid argument (os error 22)") << name;
        EXPECT_EQ(io_error_of([&] { handle.create_new_file(name, std::nullopt); }), "Invalid argument (os error 22)")
            << name;
    }
    EXPECT_FALSE(fs::exists(scratch / "escaped"));
}

// A taken name gives a false result, not an exception. That holds for a file, for a link whose
// target is missing, and for "new", which the line before has just created.
TEST(DirectoryHandle, NewFilesAreCreatedAndNeverReplaceAnything) {
    ScratchDir scratch;
    write_file(scratch / "old", std::string("old content"));
    fs::create_symlink(scratch / "elsewhere", scratch / "dangling");
    const DirectoryHandle handle = DirectoryHandle::open(scratch.path().string());
    ASSERT_TRUE(handle.create_new_file("new", std::nullopt));
    for (const std::string name : {"old", "dangling", "new"}) EXPECT_FALSE(handle.create_new_file(name, std::nullopt)) << name;
    EXPECT_EQ(read_file(scratch / "old"), bytes("old content"));
    // Following the dangling link would have created its target, so the absence of "elsewhere"
    // shows that the link itself counted as the existing entry.
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));
}

// The handle stays with the directory it opened, not with the path. After the rename, the old path
// "out" is a link to "decoy", so looking the path up again would put the file there; it must
// appear in "moved" instead.
TEST(DirectoryHandle, WritesIntoTheDirectoryItOpenedAfterThePathChanges) {
    ScratchDir scratch;
    fs::create_directory(scratch / "out");
    const DirectoryHandle handle = DirectoryHandle::open((scratch / "out").string());
    fs::rename(scratch / "out", scratch / "moved");
    // The link is made before its target, which symbolic links allow. Both have to be in place
    // before create_new_file runs, or a second lookup of the path would go unnoticed.
    fs::create_directory_symlink(scratch / "decoy", scratch / "out");
    fs::create_directory(scratch / "decoy");
    ASSERT_TRUE(handle.create_new_file("file", std::nullopt));
    EXPECT_TRUE(fs::exists(scratch / "moved" / "file"));
    EXPECT_TRUE(fs::is_empty(scratch / "decoy"));
}

}  // namespace
}  // namespace tolvane
