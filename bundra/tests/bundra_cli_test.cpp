// End-to-end runs of the built program over scratch directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.hpp"
#include "system_for_tests.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::read_file;
using tolvane::testing::RunOptions;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;

// The texts are spelled out here instead of taken from packer.hpp, so a change to the program's
// wording makes these tests fail. The newline belongs to the expected output, although the
// program's constants do not hold it.
constexpr const char* USAGE_LINE = "Usage: bundra <input_directory> <output.pak>\n";
constexpr const char* WARNING_LINE = "Warning: Over 64 files. Tolvane OS supports max 64 files per .pak.\n";

// A file that the file system calls regular but that fails on the first read: the running
// program's own memory at address 0. Permissions cannot stand in for this when tests run as root.
constexpr const char* UNREADABLE_REGULAR_FILE = "/proc/self/mem";

// One file as read back from an archive. Comparison covers the content as well as the table
// fields, so a correct record that points at the wrong bytes still differs.
struct Record {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::string content;
    bool operator==(const Record&) const = default;
};

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24 as
// a plain int would reach the sign bit. at() throws if the record is cut short.
std::uint32_t u32_at(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint32_t>(data.at(at)) | static_cast<std::uint32_t>(data.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(data.at(at + 2)) << 16 | static_cast<std::uint32_t>(data.at(at + 3)) << 24;
}

// Reads an archive back, checking everything its layout fixes.
std::vector<Record> read_archive(const fs::path& path) {
    const std::vector<std::uint8_t> data = read_file(path);
    EXPECT_GE(data.size(), 8u);
    // EXPECT_GE only records the failure and carries on, so this return is what keeps the header
    // reads below within the data.
    if (data.size() < 8) return {};
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "PACK");
    EXPECT_EQ(data[6], 0);
    EXPECT_EQ(data[7], 0);
    const std::size_t count = data[4] | static_cast<std::size_t>(data[5]) << 8;
    // The first content must follow the table directly: for two records that is 8 + 48 = 56.
    std::size_t expected_offset = 8 + 24 * count;
    std::vector<Record> records;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 8 + 24 * i;
        Record record;
        // The name ends at the first zero byte or at 16, since a name that fills its field has no
        // terminator.
        std::size_t length = 0;
        while (length < 16 && data.at(at + length) != 0) ++length;
        record.name.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + length));
        // Past the first zero the rest of the field must be zero too, so stray bytes after a short
        // name are caught.
        for (std::size_t k = length; k < 16; ++k) EXPECT_EQ(data.at(at + k), 0) << "name field of " << record.name;
        record.offset = u32_at(data, at + 16);
        record.size = u32_at(data, at + 20);
        // Contents lie back to back, so each offset has to equal the end of the file before it.
        EXPECT_EQ(record.offset, expected_offset) << record.name;
        // Continues from the offset found rather than the one expected, so a single wrong offset
        // is not reported again for every later record. The size is widened first, which keeps the
        // sum from wrapping at 32 bits.
        expected_offset = record.offset + static_cast<std::size_t>(record.size);
        // Must come before the content is copied, because the iterators below would otherwise run
        // past the data. The records read so far are returned.
        if (expected_offset > data.size()) {
            ADD_FAILURE() << "record " << record.name << " runs past the end";
            return records;
        }
        record.content.assign(data.begin() + record.offset, data.begin() + static_cast<std::ptrdiff_t>(expected_offset));
        records.push_back(record);
    }
    // With no records this demands a file of exactly 8 bytes.
    EXPECT_EQ(data.size(), expected_offset) << "bytes after the last file";
    return records;
}

std::vector<std::string> names_of(const std::vector<Record>& records) {
    std::vector<std::string> names;
    for (const Record& record : records) names.push_back(record.name);
    return names;
}

// A scratch directory with an input directory "in" inside it; runs work from the scratch
// directory, so "in" and "out.pak" are the arguments as typed.
class Bundra : public ::testing::Test {
protected:
    // The scratch member is built before this body runs. GoogleTest makes a new fixture for each
    // test, so each test starts with an empty input directory.
    Bundra() { fs::create_directory(input()); }

    fs::path input() const { return scratch_ / "in"; }
    fs::path output() const { return scratch_ / "out.pak"; }
    // The name's bytes as they are: UTF-8 on Windows too, where a narrow path is read in the ANSI
    // code page.
    void add(const std::string& name, const std::string& content) {
        write_file(input() / std::u8string(name.begin(), name.end()), content);
    }

    // Sets the working directory over whatever the caller's options hold, because the relative
    // arguments and the paths from input() and output() must name the same files.
    RunResult bundra(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        options.working_directory = scratch_.path();
        return tolvane::testing::run(BUNDRA_EXE, arguments, options);
    }
    RunResult pack(RunOptions options = {}) const { return bundra({"in", "out.pak"}, std::move(options)); }

    static void need_unreadable_regular_file() {
        std::error_code error;
        // The overload with an error code gives false for a path that does not exist, where the
        // other one could throw.
        if (!fs::is_regular_file(UNREADABLE_REGULAR_FILE, error)) {
            GTEST_SKIP() << UNREADABLE_REGULAR_FILE << " is not available as a regular file here";
        }
    }

    ScratchDir scratch_;
};

// Two records put the data at 8 + 2 * 24 = 56; the second file starts at 56 + 3 = 59 and the
// archive ends at 59 + 10 = 69. The subdirectory takes no record, which would have moved the data
// to 80, and the file inside it is not looked for.
TEST_F(Bundra, PacksTheExampleDirectory) {
    add("A.TXT", "abc");
    add("B.BIN", "0123456789");
    fs::create_directory(input() / "subdir");
    write_file(input() / "subdir" / "INNER.TXT", "not packed");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "Packed: A.TXT            (3 bytes, offset 56)\n"
              "Packed: B.BIN            (10 bytes, offset 59)\n"
              "Successfully created out.pak with 2 files.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(output()).size(), 69u);
    EXPECT_EQ(read_archive(output()), (std::vector<Record>{{"A.TXT", 56, 3, "abc"}, {"B.BIN", 59, 10, "0123456789"}}));
}

// The second round adds a subdirectory to the same input and packs over the archive of the first,
// so both rounds must give the same 8 bytes.
TEST_F(Bundra, EmptyOrSubdirectoryOnlyInputGivesTheBareHeader) {
    for (const bool with_subdirectory : {false, true}) {
        SCOPED_TRACE(with_subdirectory);
        if (with_subdirectory) fs::create_directory(input() / "only");
        const RunResult result = pack();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "Successfully created out.pak with 0 files.\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(output()), (std::vector<std::uint8_t>{0x50, 0x41, 0x43, 0x4B, 0, 0, 0, 0}));
    }
}

// The folder's files are found however its path is written: absolute, with a separator at its end,
// and on Windows in the "\\?\" form, which knows only '\' as a separator.
TEST_F(Bundra, EveryFormOfTheFolderPathPacksItsFiles) {
    add("A.TXT", "abc");
    // make_preferred turns the separators into the system's own, which the Windows form with the
    // prefix depends on.
    const std::u8string absolute = fs::absolute(input()).make_preferred().u8string();
    std::vector<std::string> forms = {std::string(absolute.begin(), absolute.end())};
    forms.push_back(forms[0] + static_cast<char>(fs::path::preferred_separator));
#if defined(_WIN32)
    // After the escapes this prefix is two backslashes, a question mark and one backslash.
    forms.push_back("\\\\?\\" + forms[0]);
    forms.push_back("\\\\?\\" + forms[1]);
#endif
    // Only the input argument changes between rounds. The output stays relative to the scratch
    // directory, and one record puts the data at 8 + 24 = 32.
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        const RunResult result = bundra({form, "out.pak"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out,
                  "Packed: A.TXT            (3 bytes, offset 32)\n"
                  "Successfully created out.pak with 1 files.\n");
        EXPECT_EQ(read_archive(output()), (std::vector<Record>{{"A.TXT", 32, 3, "abc"}}));
    }
}

// The two-byte name starts with 0xC3, which is 195 and sorts after "z" at 122; compared as signed
// bytes it would come first. The list also has a prefix, "A" before "A.TXT", and capitals before
// small letters.
TEST_F(Bundra, SortsByUnsignedBytes) {
    // Each file holds its own name as content.
    for (const char* name : {"a.bin", "\xC3\xA9", "B.BIN", "9", "A.TXT", "A", "z"}) add(name, name);
    const RunResult result = pack();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names_of(read_archive(output())),
              (std::vector<std::string>{"9", "A", "A.TXT", "B.BIN", "a.bin", "z", "\xC3\xA9"}));
    // The printed lines follow the archive's order too, so the first file's line opens the output.
    EXPECT_EQ(result.out.find("Packed: 9 "), 0u);
}

// An empty file still gets a record, so the data starts at 56. It adds nothing to the running
// offset, and the next file gets 56 as well.
TEST_F(Bundra, ZeroByteFileSharesTheNextOffset) {
    add("A", "");
    add("B", "xy");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "Packed: A                (0 bytes, offset 56)\n"
              "Packed: B                (2 bytes, offset 56)\n"
              "Successfully created out.pak with 2 files.\n");
    EXPECT_EQ(read_archive(output()), (std::vector<Record>{{"A", 56, 0, ""}, {"B", 56, 2, "xy"}}));
}

// Three of the five names fit in 16 bytes, and only those three count towards the table: the data
// starts at 8 + 3 * 24 = 80. The name of nine two-byte characters is skipped because its 18 bytes
// decide, not its characters.
TEST_F(Bundra, NamesOverSixteenBytesAreSkippedAndPaddingCountsCharacters) {
    const std::string sixteen = "ABCDEFGHIJKLMNOP";
    const std::string seventeen = "ABCDEFGHIJKLMNOPQ";
    std::string eight_wide, nine_wide;  // two-byte characters: 16 and 18 bytes
    for (int i = 0; i < 8; ++i) eight_wide += "\xC3\xA9";
    nine_wide = eight_wide + "\xC3\xA9";
    const std::string three_wide = "\xE6\x97\xA5\xE6\x9C\xAC.t";  // 4 characters in 8 bytes
    for (const std::string& name : {sixteen, seventeen, eight_wide, nine_wide, three_wide}) add(name, "1");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    // Padded to 16 characters, not bytes: 0, 8 and 12 spaces before the " (".
    EXPECT_EQ(result.out, "Packed: " + sixteen + " (1 bytes, offset 80)\n" +                           //
                              "Packed: " + eight_wide + std::string(8, ' ') + " (1 bytes, offset 81)\n" +  //
                              "Packed: " + three_wide + std::string(12, ' ') + " (1 bytes, offset 82)\n" +
                              "Successfully created out.pak with 3 files.\n");
    // Skipping lines come in listing order, which the file system chooses.
    const std::string skip17 = "Skipping '" + seventeen + "': name exceeds 16 chars\n";
    const std::string skip18 = "Skipping '" + nine_wide + "': name exceeds 16 chars\n";
    // Both orders are accepted, because the notices are printed during the listing, before the
    // sort.
    EXPECT_TRUE(result.err == skip17 + skip18 || result.err == skip18 + skip17) << result.err;
    EXPECT_EQ(names_of(read_archive(output())), (std::vector<std::string>{sixteen, eight_wide, three_wide}));
}

// Gives names such as "F07.BIN" for 0 to 99. The leading zero makes byte order agree with number
// order, which the tests of the 64-file limit rely on.
std::string numbered(int i) {
    std::string name = "F00.BIN";
    name[1] = static_cast<char>('0' + i / 10);
    name[2] = static_cast<char>('0' + i % 10);
    return name;
}

// The directory has 65 regular files, but the overlong name is dropped during the listing, before
// the count is compared with 64, so its notice is the only line on stderr.
TEST_F(Bundra, SixtyFourFilesFitWithoutWarningAndSkippedNamesDoNotCount) {
    for (int i = 0; i < 64; ++i) add(numbered(i), std::to_string(i));
    add("A_SIXTEEN_BYTES_", "fits");  // 16 bytes
    // Makes room for the 16-byte name, so that exactly 64 packable files remain.
    fs::remove(input() / "F63.BIN");
    add("THIS_NAME_IS_TOO_LONG", "x");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Skipping 'THIS_NAME_IS_TOO_LONG': name exceeds 16 chars\n");
    const auto records = read_archive(output());
    ASSERT_EQ(records.size(), 64u);
    EXPECT_EQ(records.front().name, "A_SIXTEEN_BYTES_");
    // A full table puts the first content at 8 + 64 * 24 = 1544.
    EXPECT_EQ(records.front().offset, 1544u);
    EXPECT_EQ(records.back().name, "F62.BIN");
    EXPECT_NE(result.out.find("Successfully created out.pak with 64 files.\n"), std::string::npos);
}

// With 65 candidates the program warns, keeps the first 64 in name order and still succeeds. The
// link in last place passes the listing, which needs only its status, and is cut before the files
// are read.
TEST_F(Bundra, SixtyFiveFilesAreCutAndTheLastIsNeverRead) {
    need_unreadable_regular_file();
    for (int i = 0; i < 64; ++i) add(numbered(i), std::to_string(i));
    // Sorts last; reading it would fail the run.
    fs::create_symlink(UNREADABLE_REGULAR_FILE, input() / "ZZ.BIN");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, WARNING_LINE);
    const auto records = read_archive(output());
    ASSERT_EQ(records.size(), 64u);
    // The files before F63.BIN hold their numbers as text: 10 files of one digit and 53 of two,
    // from 10 to 62. That is 116 bytes, so the offset is 1544 + 116 = 1660.
    EXPECT_EQ(records.back(), (Record{"F63.BIN", 1544 + 10 + 2 * 53, 2, "63"}));
    // One line for each of the 64 packed files and one for the summary.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 65);
    EXPECT_NE(result.out.find("Packed: F63.BIN          (2 bytes, offset 1660)\n"
                              "Successfully created out.pak with 64 files.\n"),
              std::string::npos);
}

// In the first case the size of B.BIN is one past the limit. In the second A.BIN has 4294967240
// bytes, which fits, but 56 + 4294967240 = 4294967296 is where the empty B.BIN would start, so
// B.BIN is the file named in the error.
TEST_F(Bundra, SizesPastThe32BitFieldsStopBeforeAnythingIsRead) {
    // Sparse files: the listed size alone must refuse them, before reading 4 GiB in vain.
    struct Case {
        const char* what;
        std::uintmax_t first_size;
        std::uintmax_t second_size;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a 4 GiB file", 7, 4294967296,
         "Cannot pack 'B.BIN': its size of 4294967296 bytes is past the 32-bit limit of a .pak record (4294967295)\n"},
        {"an offset past 2^32 - 1", 4294967296 - 56, 0,
         "Cannot pack 'B.BIN': its offset 4294967296 is past the 32-bit limit of a .pak record (4294967295)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(input() / "A.BIN", "");
        write_file(input() / "B.BIN", "");
        // Growing the file by resizing sets its length without writing that many bytes.
        fs::resize_file(input() / "A.BIN", c.first_size);
        fs::resize_file(input() / "B.BIN", c.second_size);
        const RunResult result = pack();
        EXPECT_EQ(result.status, 101);
        // No Packed line and no output file, because the listed sizes are checked before
        // write_archive is reached.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.error);
        EXPECT_FALSE(fs::exists(output()));
    }
}

// A size taken from the listing would give a record of 0 bytes here. The record must carry the
// length that was read.
TEST_F(Bundra, SizeIsTheNumberOfBytesRead) {
    // The kernel lists this file with size 0; what a read gives is the program's own command line.
    std::error_code error;
    if (!fs::is_regular_file("/proc/self/cmdline", error) || fs::file_size("/proc/self/cmdline", error) != 0) {
        GTEST_SKIP() << "/proc/self/cmdline is not a zero-size regular file here";
    }
    // The link is resolved by whichever process opens it, so the packer reads its own command line
    // and not that of the test.
    fs::create_symlink("/proc/self/cmdline", input() / "CMDLINE");
    const RunResult result = pack();
    ASSERT_EQ(result.status, 0) << result.err;
    // Each argument is followed by a zero byte. They are added as single characters because a
    // string literal would end at the zero.
    const std::string command_line = std::string(BUNDRA_EXE) + '\0' + "in" + '\0' + "out.pak" + '\0';
    const auto size = static_cast<std::uint32_t>(command_line.size());
    EXPECT_EQ(read_archive(output()), (std::vector<Record>{{"CMDLINE", 32, size, command_line}}));
    EXPECT_EQ(result.out, "Packed: CMDLINE          (" + std::to_string(command_line.size()) +
                              " bytes, offset 32)\nSuccessfully created out.pak with 1 files.\n");
}

// Only the link to a regular file is packed, under the link's own name and with the 12 bytes of
// its target. The other entries are dropped on their status without a message; opening the FIFO to
// read it could block the run.
TEST_F(Bundra, LinksAreFollowedAndOnlyRegularFilesPacked) {
    write_file(scratch_ / "target.txt", "target bytes");
    fs::create_directory(scratch_ / "elsewhere");
    fs::create_symlink(scratch_ / "target.txt", input() / "LINK.TXT");
    fs::create_symlink(scratch_ / "elsewhere", input() / "DIRLINK");
    fs::create_symlink(scratch_ / "missing", input() / "BROKEN");
    // The link names itself, so following it fails, and the entry is passed over like the broken
    // link.
    fs::create_symlink("LOOP", input() / "LOOP");
    fs::create_directory(input() / "SUB");
    tolvane::testing::make_fifo(input() / "FIFO");  // where the system has FIFOs
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_archive(output()), (std::vector<Record>{{"LINK.TXT", 32, 12, "target bytes"}}));
}

// A regular file whose name is not UTF-8 ends the run, even next to a file that could be packed.
// The second name is also over 16 bytes and must still give this error rather than a Skipping
// line, which holds only while the UTF-8 check comes first.
TEST_F(Bundra, NonUtf8FileNameStopsBeforeAnythingIsCreated) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"caf\xE9.txt", "\"caf\\xE9.txt\""},
        {"this-long-name-is-not-text-\xFF", "\"this-long-name-is-not-text-\\xFF\""},  // too long as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        add("GOOD.TXT", "good");
        add(c.name, "bad");
        const RunResult result = pack();
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Invalid filename: " + c.shown + "\n");
        EXPECT_FALSE(fs::exists(output()));
        // Each case must meet only its own bad name, since the listing order would otherwise
        // decide which one is reported.
        fs::remove(input() / c.name);
    }
}

// The same kind of name on a directory is harmless, because the file type is checked before the
// name.
TEST_F(Bundra, NonUtf8SubdirectoryIsPassedOver) {
    fs::create_directory(input() / "dir\xE9");
    add("OK", "ok");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(names_of(read_archive(output())), std::vector<std::string>{"OK"});
}

// B.TXT fails after A.TXT has been read and before C.TXT. stdout must still be empty, as the
// Packed lines wait until every file is in memory.
TEST_F(Bundra, UnreadableChosenFileStopsBeforeTheOutputIsTouched) {
    need_unreadable_regular_file();
    add("A.TXT", "first");
    add("C.TXT", "third");
    fs::create_symlink(UNREADABLE_REGULAR_FILE, input() / "B.TXT");
    // The first round shows that no output is created, the second that an earlier one keeps its
    // bytes.
    for (const bool output_exists : {false, true}) {
        SCOPED_TRACE(output_exists);
        if (output_exists) write_file(output(), "earlier archive");
        const RunResult result = pack();
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        // Only part of the message is compared: the system's text for the failed read.
        EXPECT_NE(result.err.find("Input/output error (os error 5)"), std::string::npos) << result.err;
        if (output_exists) {
            EXPECT_EQ(read_file(output()), (std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'a', 'r',
                                                                      'c', 'h', 'i', 'v', 'e'}));
        } else {
            EXPECT_FALSE(fs::exists(output()));
        }
    }
}

// The failures come from opening the directory, the first step after the output's status is looked
// up, so no output file may appear.
TEST_F(Bundra, InputThatCannotBeListed) {
    write_file(scratch_ / "plain.txt", "not a directory");
    struct Case {
        std::string input;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing", "Failed to read directory: No such file or directory (os error 2)\n"},
        {"plain.txt", "Failed to read directory: Not a directory (os error 20)\n"},
        {"", "Failed to read directory: No such file or directory (os error 2)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult result = bundra({c.input, "out.pak"});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.error);
        EXPECT_FALSE(fs::exists(output()));
    }
}

// The input is listed and read without trouble, and the failure comes when the output is opened.
// That is before the first record, so no Packed line is printed.
TEST_F(Bundra, OutputThatCannotBeCreated) {
    add("A.TXT", "abc");
    const RunResult result = bundra({"in", "no/such/dir/out.pak"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Failed to create .pak file: No such file or directory (os error 2)\n");
}

// The program name is not in these lists, so they stand for zero, one and three operands where two
// are wanted. The status is 1, apart from the 101 of failures during the work.
TEST_F(Bundra, WrongArgumentCountPrintsUsageAndCreatesNothing) {
    add("A.TXT", "abc");
    const std::vector<std::vector<std::string>> cases = {{}, {"in"}, {"in", "out.pak", "extra"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.size());
        const RunResult result = bundra(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, USAGE_LINE);
        EXPECT_FALSE(fs::exists(output()));
        // Shows that the last of three operands was not taken as the output path either.
        EXPECT_FALSE(fs::exists(scratch_ / "extra"));
    }
}

// There is only one operand, so a program that counted first would print the usage and return 1.
// The 101 shows that the text check comes earlier.
TEST_F(Bundra, ArgumentThatIsNotTextIsFatalBeforeCounting) {
    const RunResult result = bundra({"in\xFF"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("\\xFF"), std::string::npos) << result.err;
}

TEST_F(Bundra, OutputInsideTheInputIsNeverPackedIntoItself) {
    add("A.TXT", "abc");
    // Not there yet: the listing is finished before the output is created.
    RunResult result = bundra({"in", "in/self.pak"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names_of(read_archive(input() / "self.pak")), std::vector<std::string>{"A.TXT"});
    // Already there, also under a second name and with a name too long to pack: passed over
    // silently all the same.
    fs::create_symlink("self.pak", input() / "SELF_LINK.PAK");
    // The archive from the first run is now an input entry twice, as itself and through the link.
    // Following the link gives the same identity as the output, so neither is packed.
    result = bundra({"in", "in/self.pak"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Packed: A.TXT            (3 bytes, offset 32)\n"
              "Successfully created in/self.pak with 1 files.\n");
    EXPECT_EQ(read_archive(input() / "self.pak"), (std::vector<Record>{{"A.TXT", 32, 3, "abc"}}));
    // Both go before the output changes its name: self.pak would then be an ordinary regular file
    // and would be packed.
    fs::remove(input() / "SELF_LINK.PAK");
    fs::remove(input() / "self.pak");
    // The first run creates the archive and the second finds it in the listing. Its name is over
    // 16 bytes, so an empty stderr shows that the identity check comes before the length check.
    for (int run = 0; run < 2; ++run) {
        result = bundra({"in", "in/an_archive_with_a_long_name.pak"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(names_of(read_archive(input() / "an_archive_with_a_long_name.pak")), std::vector<std::string>{"A.TXT"});
}

// The new archive has 8 + 24 + 1 = 33 bytes; anything left of the 500 old ones would make the file
// longer.
TEST_F(Bundra, ExistingOutputIsReplaced) {
    write_file(output(), std::string(500, 'x'));
    add("A", "a");
    const RunResult result = pack();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(output()).size(), 33u);
}

// The archive goes to an ordinary file, so the 101 comes from the printing alone: output that
// cannot be shown makes the run fail.
TEST_F(Bundra, StdoutThatCannotBeWritten) {
    add("A", "a");
    const auto full = tolvane::testing::full_device();
    if (!full) GTEST_SKIP() << "no device that is always full on this system";
    RunOptions options;
    options.stdout_path = *full;
    const RunResult result = pack(options);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "failed printing to stdout: No space left on device (os error 28)\n");
}

}  // namespace
