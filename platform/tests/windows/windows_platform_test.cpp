// What only Windows has: UTF-16 command lines, "\\?\" paths and paths past 260 characters, a
// file that another program holds open while it is to be replaced, the system's error texts, and
// console control events.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "directory.hpp"
#include "failure.hpp"
#include "file_head.hpp"
#include "files.hpp"
#include "private_folder.hpp"
#include "process_runner.hpp"
#include "stop_signals.hpp"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::io_error_of;
using testing::ScratchDir;

// Checks the platform layer against the real Windows file system, console and child processes.
// Most tests build their files in a ScratchDir and hand the code under test UTF-8 strings, which
// utf8_path makes from filesystem paths; results are then compared with exact bytes, names or
// system error texts. The argument tests start a separate echo program and compare its exit status
// and output. Two tests change state that the whole process shares, the console with its standard
// handles and the TMP variable, and put the handles and the variable back themselves.
std::string utf8_path(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(WindowsArguments, ALoneSurrogateIsReportedAsItsBytesBeforeAnythingElse) {
    // The command line is put together as UTF-16 by hand, because a lone surrogate has no valid
    // UTF-8 form that could carry it.
    const std::u16string program = testing::quote_command_line_argument(u"" ARGUMENT_ECHO_EXE);
    for (const std::u16string& surrogate : {std::u16string(1, u'\xD800'), std::u16string(1, u'\xDFFF')}) {
        const testing::RunResult result =
            testing::run_command_line(ARGUMENT_ECHO_EXE, program + u" fine x" + surrogate + u"y");
        EXPECT_EQ(result.status, 101);
        // Nothing may be printed for "fine", although it comes first: all arguments have to be
        // checked before the program acts on one.
        EXPECT_EQ(result.out, "");
        // The surrogate is shown as the three bytes its code would take in UTF-8, each escaped:
        // D800 gives ED A0 80 and DFFF gives ED BF BF.
        const std::string shown = surrogate[0] == u'\xD800' ? "\\xED\\xA0\\x80" : "\\xED\\xBF\\xBF";
        EXPECT_EQ(result.err, "error: argument 2 is not valid UTF-8 text: \"x" + shown + "y\"\n");
    }
    // A pair is one character, and fine.
    const testing::RunResult pair = testing::run_command_line(ARGUMENT_ECHO_EXE, program + u" \U0001F600");
    EXPECT_EQ(pair.status, 0) << pair.err;
    EXPECT_EQ(pair.out, "\"\xF0\x9F\x98\x80\"\n");
}

TEST(WindowsArguments, WildcardsAreExpandedAsTheRuntimesDo) {
    ScratchDir scratch;
    for (const char* name : {"rom2000.bin", "A000.BIN", "notes.txt", "roms\\game6000.bin"}) {
        fs::create_directories((scratch / name).parent_path());
        testing::write_file(scratch / name, std::string("x"));
    }
    testing::RunOptions in_scratch;
    in_scratch.working_directory = scratch.path();
    // "*.bin" has to match A000.BIN too, so case is ignored, and must not descend into roms. A
    // match keeps the directory written in its pattern. "*.pak" and "-?" match nothing and come
    // through unchanged.
    const testing::RunResult result =
        testing::run(ARGUMENT_ECHO_EXE, {"first", "*.bin", "roms\\*", "*.pak", "?otes.txt", "-?"}, in_scratch);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "\"first\"\n\"A000.BIN\"\n\"rom2000.bin\"\n\"roms\\\\game6000.bin\"\n\"*.pak\"\n\"notes.txt\"\n\"-?\"\n");
}

TEST(WindowsPaths, PathsPastTwoHundredSixtyCharactersWork) {
    ScratchDir scratch;
    std::string deep = utf8_path(scratch.path());
    // Each round adds a separator and 60 characters, 366 in all, so the path is past 260 however
    // short the scratch path is, while each name stays below the 255 a single component may have.
    for (int i = 0; i < 6; ++i) deep += "\\" + std::string(60, static_cast<char>('a' + i));
    ASSERT_GT(deep.size(), 360u);
    create_directories(deep);
    const std::string file = deep + "\\" + std::string(40, 'f') + ".bin";
    {
        auto output = OutputFile::create(file);
        output.write(std::span<const std::uint8_t>(bytes_of("deep")));
        output.close();
    }
    EXPECT_EQ(read_whole_file(file), bytes_of("deep"));
    const auto status = status_following_links(file);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->regular_file);
    EXPECT_EQ(status->size, 4u);
    DirectoryListing listing = DirectoryListing::open(deep);
    // The listing gives bare names and leaves out "." and "..", so the one file is the first entry
    // and the next call finds the end.
    EXPECT_EQ(listing.next(), std::string(40, 'f') + ".bin");
    EXPECT_FALSE(listing.next());
    const DirectoryHandle directory = DirectoryHandle::open(deep);
    {
        // The block ends the descriptor's life before the file is read back by its full path,
        // which shows that the handle's directory and the long path are the same place.
        std::optional<FileDescriptor> second = directory.create_new_file("second.bin", std::nullopt);
        ASSERT_TRUE(second);
        write_all(second->get(), std::as_bytes(std::span(std::string_view("two"))));
    }
    EXPECT_EQ(read_whole_file(deep + "\\second.bin"), bytes_of("two"));
    // Forward slashes and ".." in a long path are resolved as the plain forms resolve them.
    std::string with_slashes = deep + "/../" + std::string(60, 'f') + "/x.bin";
    // The last component of deep is itself sixty times 'f', so "/../" and that name lead back to
    // deep: the call must accept a directory that already exists. Windows takes ".." and "/"
    // literally after a "\\?\" prefix, so they have to be resolved before such a prefix is added.
    create_directories(deep + "/../" + std::string(60, 'f'));
    OutputFile::create(with_slashes).close();
    EXPECT_TRUE(status_following_links(with_slashes));
}

TEST(WindowsPaths, VerbatimPathsWork) {
    ScratchDir scratch;
    // The system does not normalise what follows "\\?\", so the path must already be absolute and
    // use backslashes only.
    const std::string verbatim = "\\\\?\\" + utf8_path(fs::absolute(scratch.path()).make_preferred());
    create_directories(verbatim + "\\made\\here");
    EXPECT_TRUE(fs::is_directory(scratch / "made" / "here"));
    {
        auto output = OutputFile::create(verbatim + "\\made\\file.bin");
        output.write(std::span<const std::uint8_t>(bytes_of("verbatim")));
    }
    EXPECT_EQ(read_whole_file(verbatim + "\\made\\file.bin"), bytes_of("verbatim"));
    EXPECT_TRUE(status_following_links(verbatim + "\\made\\file.bin"));
    DirectoryListing listing = DirectoryListing::open(verbatim + "\\made");
    int count = 0;
    while (listing.next()) ++count;
    // The two entries are the directory "here" and file.bin.
    EXPECT_EQ(count, 2);
}

TEST(WindowsFiles, ATargetHeldOpenWithoutSharingItsDeletionIsNotReplaced) {
    ScratchDir scratch;
    testing::write_file(scratch / "target.png", std::string("old"));
    // As an image viewer holds a file: shared for reading and writing, not for deletion.
    const HANDLE held = ::CreateFileW((scratch / "target.png").wstring().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DirectoryHandle directory = DirectoryHandle::open(utf8_path(scratch.path()));
    {
        // The new file's descriptor is gone before the rename, so the handle on the target is the
        // one obstacle left.
        auto file = directory.create_new_file(".target.png.tmp", std::nullopt);
        ASSERT_TRUE(file);
        write_all(file->get(), std::as_bytes(std::span(std::string_view("new"))));
    }
    const std::string error = io_error_of([&] { directory.rename_entry(".target.png.tmp", "target.png", true); });
    ::CloseHandle(held);
    // Access denied (5) or a sharing violation (32), in the system's words.
    EXPECT_TRUE(error.find("(os error 5)") != std::string::npos || error.find("(os error 32)") != std::string::npos)
        << error;
    EXPECT_EQ(testing::read_file(scratch / "target.png"), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    // Once it is closed, the replacement goes through.
    directory.rename_entry(".target.png.tmp", "target.png", true);
    // This also shows that the refused rename left the temporary file in place with its content.
    EXPECT_EQ(testing::read_file(scratch / "target.png"), std::vector<std::uint8_t>({'n', 'e', 'w'}));
}

TEST(WindowsFiles, NamesThatAreNotSingleEntriesAreRefused) {
    ScratchDir scratch;
    const DirectoryHandle directory = DirectoryHandle::open(utf8_path(scratch.path()));
    // Besides separators and "..", a colon matters: "C:x" is relative to the current directory of
    // drive C, and "file:stream" names an alternate data stream of "file".
    for (const std::string name : {"a\\b", "..\\up", "C:x", "file:stream", "a/b"}) {
        EXPECT_EQ(io_error_of([&] { directory.create_new_file(name, std::nullopt); }),
                  describe_os_error(OsError::InvalidArgument))
            << name;
    }
}

TEST(WindowsPaths, TheStudiosCallsTakePathsPastTwoHundredSixtyCharacters) {
    ScratchDir scratch;
    std::string deep = utf8_path(scratch.path());
    for (int i = 0; i < 5; ++i) deep += "\\" + std::string(60, static_cast<char>('a' + i));
    ASSERT_GT(deep.size(), 300u);
    create_directories(deep);
    const std::string picture = deep + "\\picture.pix";
    {
        auto output = OutputFile::create(picture);
        output.write(std::span<const std::uint8_t>(bytes_of("PIX4 and more")));
        output.close();
    }
    const PathStatus status = path_status(picture);
    EXPECT_TRUE(status.regular_file);
    EXPECT_EQ(status.size, 13u);
    EXPECT_EQ(path_status(deep).kind, EntryKind::Directory);
    EXPECT_EQ(read_file_head(picture, 4), (std::vector<std::uint8_t>{'P', 'I', 'X', '4'}));
    const std::optional<std::string> real_directory = real_path(deep);
    const std::optional<std::string> real_picture = real_path(picture);
    ASSERT_TRUE(real_directory && real_picture);
    // The two resolved paths are compared with each other, not with deep, since resolving may
    // spell the scratch directory differently.
    EXPECT_EQ(*real_picture, *real_directory + "\\picture.pix");
}

TEST(WindowsPrivateFolder, GoesWithItsFiles) {
    std::string path;
    {
        const PrivateFolder folder = PrivateFolder::create("studio-");
        path = folder.path();
        OutputFile::create(folder.path_of("upload.png")).close();
        OutputFile::create(folder.path_of("other.png")).close();
        // One file is removed by hand and the other left, so the folder still has content when it
        // goes out of scope.
        folder.remove_file("upload.png");
        EXPECT_FALSE(status_following_links(folder.path_of("upload.png")));
        EXPECT_TRUE(status_following_links(folder.path_of("other.png")));
    }
    EXPECT_FALSE(status_following_links(path)) << path;
}

TEST(WindowsFailures, TheStudiosErrorsAreTheSystemsEnglishWordsAndNumber) {
    ScratchDir scratch;
    const std::string missing = utf8_path(scratch / "missing");
    struct Case {
        std::function<void()> action;
        DWORD error;
    };
    // Windows tells a missing last component (2) from a missing directory on the way to it (3),
    // hence the "\\inner" case.
    const std::vector<Case> cases = {
        {[&] { path_status(missing); }, ERROR_FILE_NOT_FOUND},
        {[&] { path_status(missing + "\\inner"); }, ERROR_PATH_NOT_FOUND},
        {[&] { read_file_head(missing, 4); }, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const std::string error = io_error_of(c.action);
        EXPECT_EQ(error, describe_os_error(static_cast<int>(c.error)));
        // For error 2 the text must end in ". (os error 2)". Checking this separately matters
        // because the comparison above would also hold if describe_os_error itself lost the
        // number.
        const std::string end = ". (os error " + std::to_string(c.error) + ")";
        EXPECT_TRUE(error.size() > end.size() && error.compare(error.size() - end.size(), end.size(), end) == 0)
            << error;
    }
}

// A console control event reaches the handler. Under Wine only what a process sends to its own
// console's group arrives: an event sent to another process group (a program started with
// CREATE_NEW_PROCESS_GROUP, as a test would stop the studio) fails with ERROR_INVALID_HANDLE,
// and the closing of a console, logoff and shutdown have no sender at all. So this process takes
// a console of its own and sends Ctrl-C to it; it comes first, since a StopSignals that has gone
// leaves Ctrl-C ignored.
TEST(WindowsStopSignals, AConsoleControlEventEndsTheWait) {
    // AllocConsole can point the standard handles at the new console, so they are kept here and
    // put back afterwards, or the output would leave its redirection.
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    // A process can have one console at a time, so this succeeds only after FreeConsole.
    const bool console = ::AllocConsole() != 0;
    ::SetStdHandle(STD_OUTPUT_HANDLE, output);
    ::SetStdHandle(STD_ERROR_HANDLE, error);
    if (!console) GTEST_SKIP() << "no console could be made, error " << ::GetLastError();
    // This must exist before the event is sent: without a handler, Ctrl-C ends the process.
    StopSignals signals;
    // Group 0 means every process on the caller's console, which has just been made for this one.
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << ::GetLastError();
    EXPECT_TRUE(signals.wait());
}

TEST(WindowsStopSignals, AWakeEndsTheWaitWithoutAStop) {
    StopSignals signals;
    // The wake may come before wait() is entered, so it must be remembered, or the test would
    // hang.
    std::thread waker([&] { signals.wake(); });
    EXPECT_FALSE(signals.wait());
    waker.join();
}

TEST(WindowsPrivateFolder, FoldersOfProgramsThatHaveEndedAreRemovedAndNothingElse) {
    ScratchDir scratch;
    const std::wstring own = std::to_wstring(::GetCurrentProcessId());
    // 4294967292 is no running process's id: Windows gives ids far below it.
    const std::wstring stale = L"tolvane-test-4294967292-0123456789ab";
    const std::vector<std::wstring> kept = {
        L"tolvane-test-" + own + L"-0123456789ab",  // this process's
        L"tolvane-test-other",                        // another form
        L"tolvane-test-4294967292-0123456789ag",      // not hex digits: not of our making
        L"tolvane-test-4294967292-0123456789a",
        L"tolvane-tests-4294967292-0123456789ab",
    };
    for (const std::wstring& name : kept) fs::create_directory(scratch.path() / name);
    fs::create_directory(scratch.path() / stale);
    // The stale folder is not empty, so its removal has to take the content along.
    testing::write_file(scratch.path() / stale / L"upload.png", std::string("left"));
    // The name has the right form, but it belongs to a file, so it must stay.
    testing::write_file(scratch.path() / L"tolvane-test-4294967292-abcdefabcdef", std::string("a file"));
    std::wstring temporary = fs::absolute(scratch.path()).make_preferred().wstring();
    // The size counts the terminating null and is 0 when TMP is unset. The second call returns the
    // length without the null: a value of four characters gives 5, then 4, and the resize drops
    // the spare character.
    const DWORD size = ::GetEnvironmentVariableW(L"TMP", nullptr, 0);
    std::wstring saved(size, L'\0');
    if (size != 0) saved.resize(::GetEnvironmentVariableW(L"TMP", saved.data(), size));
    // Creation below would otherwise look in the real temporary directory, so a failure here stops
    // the test.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", temporary.c_str()));
    {
        // Creating a folder is what sweeps out the stale ones, so TMP is needed for this call
        // alone and is restored right after it.
        const PrivateFolder folder = PrivateFolder::create("tolvane-test-");
        ::SetEnvironmentVariableW(L"TMP", size != 0 ? saved.c_str() : nullptr);
        EXPECT_FALSE(fs::exists(scratch.path() / stale));
        for (const std::wstring& name : kept) EXPECT_TRUE(fs::is_directory(scratch.path() / name));
        EXPECT_TRUE(fs::is_regular_file(scratch.path() / L"tolvane-test-4294967292-abcdefabcdef"));
        const std::string name = fs::path(std::u8string(folder.path().begin(), folder.path().end())).filename().string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(name.rfind("tolvane-test-" + std::to_string(::GetCurrentProcessId()) + "-", 0), 0u) << name;
        EXPECT_TRUE(fs::is_directory(std::u8string(folder.path().begin(), folder.path().end())));
    }
}

}  // namespace
}  // namespace tolvane
