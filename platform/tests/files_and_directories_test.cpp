// Files and directories through the platform layer, the same on every system: round trips,
// positioned reads, error texts, names beyond ASCII, and files created and renamed through an open
// directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "directory.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "process_runner.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::io_error_of;
using testing::ScratchDir;

// The size check has to come first: with a shorter text the subtraction would wrap around and
// compare() would throw std::out_of_range.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A path below `scratch` as UTF-8 text, whatever the system's own path encoding.
std::string utf8_path(const fs::path& path) {
    // path.string() would use the narrow encoding of the system on Windows; u8string() is UTF-8
    // everywhere, and its char8_t units are then copied into a plain string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The reverse of utf8_path(): a path built from a u8string is read as UTF-8, while one built from
// a plain string would go through the system's narrow encoding.
fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Four ways of reaching something that does not exist, through reading, creating, listing and
// opening, must all report it in the same form: a message followed by the error number.
TEST(PlatformFiles, MissingFilesGiveTheSystemMessageAndNumber) {
    ScratchDir scratch;
    for (const std::function<void()>& action : std::vector<std::function<void()>>{
             [&] { read_whole_file(utf8_path(scratch / "missing")); },
             [&] { OutputFile::create(utf8_path(scratch / "no" / "such")); },
             [&] { DirectoryListing::open(utf8_path(scratch / "missing")); },
             [&] { DirectoryHandle::open(utf8_path(scratch / "missing")); },
         }) {
        const std::string error = io_error_of(action);
        // The missing directory on the way is error 3 on Windows ("path not found").
        EXPECT_TRUE(ends_with(error, " (os error 2)") || ends_with(error, " (os error 3)")) << error;
        // Both endings have the same length, so a longer text proves that a message stands before
        // the number.
        EXPECT_GT(error.size(), std::string(" (os error 2)").size()) << error;
        // Windows ends its system messages with a line break, which must not reach the
        // description.
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
    }
    const std::string missing = io_error_of([&] { read_whole_file(utf8_path(scratch / "missing")); });
    EXPECT_TRUE(ends_with(missing, " (os error 2)")) << missing;
    // Number 2 means a missing file both on POSIX systems and on Windows, so one number serves for
    // all.
    EXPECT_EQ(describe_os_error(2), missing);
}

TEST(PlatformFiles, PositionedReadsLeaveTheSequentialPositionAlone) {
    ScratchDir scratch;
    const std::string path = utf8_path(scratch / "ten.bin");
    testing::write_file(from_utf8(path), std::string("0123456789"));
    const FileDescriptor file = open_for_reading(path);
    ASSERT_EQ(regular_file_size(file.get()), 10u);
    std::uint8_t buffer[4] = {};
    ASSERT_EQ(read_some(file.get(), buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "012");
    // Four bytes are asked for at offset 7 of ten, so just the last three come back. At offset 10,
    // the very end, the answer is zero bytes and not an error.
    ASSERT_EQ(read_some_at(file.get(), 7, buffer, 4), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "789");
    EXPECT_EQ(read_some_at(file.get(), 10, buffer, 4), 0u);
    // The first sequential read stopped after three bytes, so this one must go on with "34". Had a
    // positioned read moved the file's position, other bytes or none would come.
    ASSERT_EQ(read_some(file.get(), buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, buffer + 2), "34");
}

TEST(PlatformFiles, NamesBeyondAsciiRoundTrip) {
    ScratchDir scratch;
    const std::string root = utf8_path(scratch.path());
    // The first literal is split after \xB1 because the "a" that follows is a hexadecimal digit
    // and would be taken into the escape.
    const std::vector<std::string> names = {"\xC3\xB1" "and\xC3\xBA", "\xE6\x97\xA5\xE6\x9C\xAC", "plain"};
    for (const std::string& name : names) {
        // One call makes both missing levels, the named directory and "inner" below it.
        create_directories(root + "/" + name + "/inner");
        auto file = OutputFile::create(root + "/" + name + "/inner/" + name + ".bin");
        file.write(std::span<const std::uint8_t>(bytes_of(name)));
        file.close();
        EXPECT_EQ(read_whole_file(root + "/" + name + "/inner/" + name + ".bin"), bytes_of(name));
        EXPECT_TRUE(fs::is_directory(from_utf8(root + "/" + name + "/inner"))) << name;
    }
    std::vector<std::string> listed;
    DirectoryListing listing = DirectoryListing::open(root);
    while (const auto entry = listing.next()) listed.push_back(*entry);
    // A listing comes in whatever order the file system gives, so both sides are sorted before
    // they are compared. Equality also shows that "." and ".." are not listed.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    const auto status = status_following_links(root + "/" + names[1] + "/inner/" + names[1] + ".bin");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->regular_file);
    // The file holds its own name, so its size is that of the name in bytes: 6 for these two
    // characters of three bytes each.
    EXPECT_EQ(status->size, names[1].size());
    const auto directory = status_following_links(root + "/" + names[1]);
    ASSERT_TRUE(directory);
    EXPECT_FALSE(directory->regular_file);
    EXPECT_FALSE(directory->identity == status->identity);
}

TEST(PlatformFiles, AnEmptyDirectoryListsNothing) {
    ScratchDir scratch;
    DirectoryListing listing = DirectoryListing::open(utf8_path(scratch.path()));
    EXPECT_FALSE(listing.next());
    // Asking again after the end must give nothing once more.
    EXPECT_FALSE(listing.next());
}

TEST(PlatformFiles, CreateDirectoriesRefusesAFileOnTheWay) {
    ScratchDir scratch;
    testing::write_file(scratch / "file", std::string("x"));
    const std::string not_a_directory = describe_os_error(OsError::NotADirectory);
    // Here the file is the last part of the path; in the next check it stands in the middle, where
    // a directory is needed to go on.
    EXPECT_EQ(io_error_of([&] { create_directories(utf8_path(scratch / "file")); }), not_a_directory);
    EXPECT_EQ(io_error_of([&] { create_directories(utf8_path(scratch / "file" / "sub")); }), not_a_directory);
    EXPECT_EQ(io_error_of([&] { DirectoryHandle::open(utf8_path(scratch / "file")); }), not_a_directory);
}

TEST(PlatformDirectoryHandle, NewFilesTakeTheirNamesByRenaming) {
    ScratchDir scratch;
    testing::write_file(scratch / "target", std::string("old"));
    const DirectoryHandle directory = DirectoryHandle::open(utf8_path(scratch.path()));
    // A name already taken gives an empty result. That the existing file was not cut is seen
    // below, where "old" is read back.
    EXPECT_FALSE(directory.create_new_file("target", std::nullopt));
    {
        // The block bounds the life of the file object, so the data is written, flushed and closed
        // before any rename.
        auto file = directory.create_new_file(".target.tmp", std::nullopt);
        ASSERT_TRUE(file);
        // Going through string_view gives exactly three bytes; a span over the literal itself
        // would add its terminating zero.
        write_all(file->get(), std::as_bytes(std::span(std::string_view("new"))));
        flush_to_disk(file->get());
        file->close();
    }
    // io_error_of() gives "no error" when nothing is thrown, so not finding that text means the
    // rename was refused. The message itself is left open.
    EXPECT_EQ(io_error_of([&] { directory.rename_entry(".target.tmp", "target", false); }).find("no error"),
              std::string::npos);
    EXPECT_EQ(testing::read_file(scratch / "target"), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    // The refused rename left both files in place, so the same one can be repeated, now allowed to
    // replace the target.
    directory.rename_entry(".target.tmp", "target", true);
    EXPECT_EQ(testing::read_file(scratch / "target"), std::vector<std::uint8_t>({'n', 'e', 'w'}));
    EXPECT_FALSE(fs::exists(scratch / ".target.tmp"));

    const auto entry = directory.entry_status("target");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, EntryKind::RegularFile);
    const auto status = status_following_links(utf8_path(scratch / "target"));
    ASSERT_TRUE(status);
    // The same file, looked up through the open directory and through its full path, must have the
    // same identity.
    EXPECT_EQ(entry->identity, status->identity);

    // The returned object goes away within this statement, so the test keeps no hold on the file
    // it removes next.
    ASSERT_TRUE(directory.create_new_file("gone", std::nullopt));
    directory.remove_file("gone");
    EXPECT_FALSE(fs::exists(scratch / "gone"));
    // The new name must be a single entry's name: one that climbs out of the directory is refused
    // even though replacing is allowed.
    EXPECT_EQ(io_error_of([&] { directory.rename_entry("target", "../escaped", true); }),
              describe_os_error(OsError::InvalidArgument));
}

}  // namespace
}  // namespace tolvane
