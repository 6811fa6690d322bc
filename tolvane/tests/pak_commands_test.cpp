// tolvane list and tolvane extract end to end: archives packed by bundra read back byte for byte,
// broken archives, and archives and directories set up to make extract write where it must not.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "process_runner.hpp"
#include "system_for_tests.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::pak_bytes;
using tolvane::testing::read_file;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;

// One archive entry: the name field's bytes before the padding, and the content.
using Entry = tolvane::testing::PakEntry;

// The content comes back as a string of the same length, zero bytes included, so tests can compare
// it with string literals and slice it with substr.
std::string text_of(const fs::path& path) {
    const auto bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Everything under `root`, links not followed: relative path -> what is there.
std::map<std::string, std::string> tree(const fs::path& root) {
    // A map sorts by path, so two trees compare equal whatever order the directory iterator used.
    // A root that does not exist makes the iterator throw, so the directory has to be there before
    // the call.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(entry.path(), root).string();
        // symlink_status looks at the link itself. status would follow it, and a link to a regular
        // file would then be recorded as that file's content instead of as a link.
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            entries[path] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            entries[path] = "file " + text_of(entry.path());
        } else if (fs::is_directory(status)) {
            entries[path] = "directory";
        } else {
            // FIFOs end up here and are not opened: reading one that has no writer would block the
            // test.
            entries[path] = "other";
        }
    }
    return entries;
}

// A scratch directory to run in, with the files to pack in "src".
class PakCommands : public ::testing::Test {
protected:
    // scratch_ is a member, so it is already constructed when this body runs, and "src" exists
    // before a test calls add or pack.
    PakCommands() { fs::create_directory(source()); }

    fs::path source() const { return scratch_ / "src"; }
    // Each call writes one file straight to disk. A file added after pack is not in the archive
    // already made.
    void add(const std::string& name, const std::string& content) const { write_file(source() / name, content); }

    // The child process starts in the scratch directory, so tests pass short relative paths such
    // as "a.pak" and "out". The expected messages can then quote them exactly, without the scratch
    // directory's own changing path.
    RunResult run(const char* program, const std::vector<std::string>& arguments) const {
        tolvane::testing::RunOptions options;
        options.working_directory = scratch_.path();
        return tolvane::testing::run(program, arguments, options);
    }
    RunResult tolvane(const std::vector<std::string>& arguments) const { return run(TOLVANE_EXE, arguments); }

    // Packs everything added so far by running the real packer on "src". The ASSERT needs a
    // function that returns void, and when it fails it leaves pack alone: the test is marked
    // failed but carries on with its next line.
    void pack(const std::string& archive) const {
        const RunResult result = run(BUNDRA_EXE, {"src", archive});
        ASSERT_EQ(result.status, 0) << result.err;
    }

    ScratchDir scratch_;
};

// Follows one archive through list, a first extract, a refused second extract and a forced one.
// The steps build on each other: the later ones need the files that the first extract left in
// out/new/dir.
TEST_F(PakCommands, PackListAndExtractRoundTrip) {
    std::string all_bytes;
    // All 256 byte values, so that a content path which stops at a zero byte or translates line
    // ends would be caught by the tree comparison below.
    for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
    const std::string accented = "\xC3\xA9t\xC3\xA9.bin";  // 7 characters in 9 bytes: padded with 9 spaces
    // The names are in byte order, with 0xC3 after the ASCII capitals, which is also the order of
    // the listing. The first name fills its 16-byte field with no padding, and EMPTY has no
    // content.
    const std::vector<Entry> files = {
        {"A_SIXTEEN_BYTES_", "sixteen"}, {"EMPTY", ""}, {"HI.TXT", "abc"}, {accented, all_bytes}};
    for (const Entry& file : files) add(file.name, file.content);
    pack("a.pak");

    RunResult result = tolvane({"list", "a.pak"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The data starts after the 8-byte header and four 24-byte records: 8 + 96 = 104. Then 104 + 7
    // = 111 for EMPTY, which takes no space, so HI.TXT is at 111 too. 111 + 3 = 114, and 114 + 256
    // = 370, the total in the summary.
    EXPECT_EQ(result.out,
              " #  Name                  Offset        Size\n"
              " 1  A_SIXTEEN_BYTES_         104           7\n"
              " 2  EMPTY                    111           0\n"
              " 3  HI.TXT                   111           3\n"
              " 4  " + accented + std::string(9, ' ') + "         114         256\n"
              "4 files, 370 bytes\n"
              "OK\n");

    const fs::path out = scratch_ / "out" / "new" / "dir";
    // None of out, out/new and out/new/dir exists yet, so extract has to create the whole chain.
    // The option is given after the positional arguments here, while --force further down comes
    // before them.
    result = tolvane({"extract", "a.pak", "out/new/dir", "-v"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Extracted: A_SIXTEEN_BYTES_ (7 bytes)\n"
              "Extracted: EMPTY            (0 bytes)\n"
              "Extracted: HI.TXT           (3 bytes)\n"
              "Extracted: " + accented + std::string(9, ' ') + " (256 bytes)\n"
              "Extracted 4 files from a.pak into out/new/dir\n");
    // Comparing whole trees checks names and contents together, and a file too many in the output
    // fails as well as one missing.
    EXPECT_EQ(tree(out), tree(source()));

    // A second run finds the files there: it writes nothing, not even the missing first one.
    fs::remove(out / "A_SIXTEEN_BYTES_");
    write_file(out / "HI.TXT", std::string("changed"));
    // Taken after the removal and the change, since this altered state is what the refused run has
    // to leave alone.
    const auto before = tree(out);
    result = tolvane({"extract", "a.pak", "out/new/dir"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    // EMPTY is named because it is the first entry in archive order that is still there.
    // A_SIXTEEN_BYTES_ comes before it and would be free to write, so its absence afterwards shows
    // that all targets are checked before the first write.
    EXPECT_EQ(result.err,
              "tolvane: Cannot extract 'EMPTY': out/new/dir/EMPTY already exists (use --force to replace it)\n");
    EXPECT_EQ(tree(out), before);

    // Without -v, the summary alone.
    result = tolvane({"extract", "--force", "a.pak", "out/new/dir"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Extracted 4 files from a.pak into out/new/dir\n");
    // With --force the changed HI.TXT is back to "abc" and the removed file is there again, so the
    // output equals the source once more.
    EXPECT_EQ(tree(out), tree(source()));
}

// A backslash is a valid byte in an archive name, so pack and list accept it. Extract has a
// stricter rule of its own and refuses the whole archive, including the harmless OK entry in front
// of it.
TEST_F(PakCommands, BackslashNamePacksAndListsButIsNotExtracted) {
    add("OK", "fine");
    add("a\\b", "backslash");
    pack("a.pak");
    RunResult result = tolvane({"list", "a.pak"});
    EXPECT_EQ(result.status, 0);
    // Two records put the data at 8 + 2 * 24 = 56. OK takes 4 bytes, so the next file starts at
    // 60, and 60 + 9 = 69 bytes in all.
    EXPECT_EQ(result.out,
              " #  Name                  Offset        Size\n"
              " 1  OK                        56           4\n"
              " 2  a\\b                       60           9\n"
              "2 files, 69 bytes\n"
              "OK\n");
    // The snapshot covers the whole scratch directory, not just "out", so it also shows that "out"
    // itself was not created.
    const auto before = tree(scratch_.path());
    result = tolvane({"extract", "a.pak", "out"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tolvane: Cannot extract 'a\\b': name holds '\\'\n");
    EXPECT_EQ(tree(scratch_.path()), before);
}

// List prints the rows it can read to standard output even for a broken archive, then the first
// broken rule to standard error. The "files, bytes" summary and the OK line are left out, and the
// status is 2.
TEST_F(PakCommands, ListShowsTheTableThenTheBrokenRule) {
    add("A.TXT", "abc");
    add("B.BIN", "0123456789");
    pack("good.pak");
    const std::string good = text_of(scratch_ / "good.pak");
    // The heading and first row are shared by the cases whose first record is intact. The cases
    // append a second row where that record can still be read whole.
    const std::string table =
        " #  Name                  Offset        Size\n"
        " 1  A.TXT                     56           3\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string out;
        std::string rule;
    };
    // The good archive has 56 + 3 + 10 = 69 bytes, and record 2 begins at 8 + 24 = 32. Replacing
    // bytes 33 and 34 turns B.BIN into B, 0xFF, 0x1B, IN. A cut at 40 leaves record 1 whole and 8
    // bytes of record 2, so one row appears. With a wrong magic not even the heading is printed.
    const std::vector<Case> cases = {
        {"bytes after the end", good + "xyz", table + " 2  B.BIN                     59          10\n",
         "3 bytes after the archive's end at byte 69"},
        {"a name that is not text", good.substr(0, 33) + "\xFF\x1B" + good.substr(35),
         table + " 2  B\\xFF\\x1BIN               59          10\n", "record 2 ('B\\xFF\\x1BIN'): name is not UTF-8"},
        {"table cut short", good.substr(0, 40), table, "table of 2 records needs 56 bytes, the file has 40"},
        {"no magic", "PK\x03\x04" + good.substr(4), "", "magic is \"PK\\x03\\x04\", not \"PACK\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(scratch_ / "bad.pak", c.bytes);
        const RunResult result = tolvane({"list", "bad.pak"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "tolvane: Not a valid .pak file 'bad.pak': " + c.rule + "\n");
    }
}

TEST_F(PakCommands, ArchiveThatCannotBeRead) {
    // Both commands must report an unreadable archive in the same words. This is status 101, for a
    // failed file operation, as against 2 for an archive whose content is refused.
    for (const char* command : {"list", "extract"}) {
        struct Case {
            std::string input;
            std::string error;
        };
        const std::vector<Case> cases = {
            {"missing.pak", "tolvane: Failed to read 'missing.pak': No such file or directory (os error 2)\n"},
            {"src", "tolvane: Failed to read 'src': Is a directory (os error 21)\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.input);
            std::vector<std::string> arguments = {command, c.input};
            // Extract takes a target directory as well, and list does not.
            if (std::string(command) == "extract") arguments.push_back("out");
            const RunResult result = tolvane(arguments);
            EXPECT_EQ(result.status, 101);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, c.error);
            // The archive is read before the target directory is created, so a failed read leaves
            // no empty "out" behind.
            EXPECT_FALSE(fs::exists(scratch_ / "out"));
        }
    }
}

// These archives are built in memory by pak_bytes, so no file with such a name has to exist on
// disk first. Two layers refuse them: the format check gives "Not a valid .pak file", and the
// names it accepts but extract does not give "Cannot extract".
TEST_F(PakCommands, HostileNamesWriteNothingAnywhere) {
    const std::string not_valid = "Not a valid .pak file 'h.pak': ";
    struct Case {
        std::vector<Entry> entries;
        std::string error;
    };
    // The cases with a harmless A in front show that a bad second record also stops the first from
    // being written. The name with a zero byte needs its explicit length of 3, because a plain
    // literal would end after "a".
    const std::vector<Case> cases = {
        {{{"../evil", "x"}}, not_valid + "record 1 ('../evil'): name holds '/', not a file's own name"},
        {{{"/tmp/abs", "x"}}, not_valid + "record 1 ('/tmp/abs'): name holds '/', not a file's own name"},
        {{{"a/b", "x"}}, not_valid + "record 1 ('a/b'): name holds '/', not a file's own name"},
        {{{".", "x"}}, not_valid + "record 1 ('.'): name is '.', not a file's own name"},
        {{{"..", "x"}}, not_valid + "record 1 ('..'): name is '..', not a file's own name"},
        {{{std::string("a\0b", 3), "x"}},
         not_valid + "record 1 ('a\\x00b'): name field has a non-zero byte after a zero byte"},
        {{{"a\\b", "x"}}, "Cannot extract 'a\\b': name holds '\\'"},
        {{{"..\\evil", "x"}}, "Cannot extract '..\\evil': name holds '\\'"},
        {{{"A", "fine"}, {"a/b", "x"}}, not_valid + "record 2 ('a/b'): name holds '/', not a file's own name"},
        {{{"A", "fine"}, {"b\\c", "x"}}, "Cannot extract 'b\\c': name holds '\\'"},
    };
    fs::create_directory(scratch_ / "existing");
    // /tmp/abs lies outside the scratch directory and may already be there on this machine, so the
    // test compares before and after instead of expecting it to be absent.
    const bool absolute_target_there = fs::exists("/tmp/abs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        write_file(scratch_ / "h.pak", pak_bytes(c.entries));
        // Taken after h.pak is written, because the archive is part of the tree. One snapshot
        // serves all four runs, since none of them may change anything.
        const auto before = tree(scratch_.path());
        // A target that has to be created and one that is already there, each with and without
        // --force: the option permits replacing files, but does not relax the name rules.
        for (const char* directory : {"out/new", "existing"}) {
            for (const char* force : {"", "--force"}) {
                std::vector<std::string> arguments = {"extract", "h.pak", directory};
                if (*force != '\0') arguments.push_back(force);
                const RunResult result = tolvane(arguments);
                EXPECT_EQ(result.status, 2);
                EXPECT_EQ(result.out, "");
                EXPECT_EQ(result.err, "tolvane: " + c.error + "\n");
                EXPECT_EQ(tree(scratch_.path()), before);
            }
        }
    }
    EXPECT_EQ(fs::exists("/tmp/abs"), absolute_target_there);
}

// Names that Windows cannot hold as they are, or two that it takes for one, would stop the writing
// halfway there: they are refused before anything is written. Elsewhere they are files like any
// other.
TEST_F(PakCommands, NamesWindowsCannotHoldAreRefusedThereBeforeAnythingIsWritten) {
    struct Case {
        std::vector<Entry> entries;
        std::string error;  // on Windows
    };
    const std::vector<Case> cases = {
        {{{"Name.txt", "first"}, {"name.txt", "second"}},
         "Cannot extract 'name.txt': name differs only in case from 'Name.txt', which Windows takes for the same name"},
        {{{"A", "fine"}, {"CON", "x"}}, "Cannot extract 'CON': name is the device CON on Windows"},
        {{{"aux.txt", "x"}}, "Cannot extract 'aux.txt': name is the device AUX on Windows"},
        {{{"A", "fine"}, {"trail.", "x"}}, "Cannot extract 'trail.': name ends in '.', which Windows drops"},
        {{{"a:b", "x"}}, "Cannot extract 'a:b': name holds ':', which Windows does not allow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Outside Windows the previous case did write its files. Without this, the A left by the
        // CON case would make the "trail." case fail as already existing.
        fs::remove_all(scratch_ / "out");
        write_file(scratch_ / "h.pak", pak_bytes(c.entries));
        const auto before = tree(scratch_.path());
        const RunResult result = tolvane({"extract", "h.pak", "out"});
#if defined(_WIN32)
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: " + c.error + "\n");
        EXPECT_EQ(tree(scratch_.path()), before);
#else
        EXPECT_EQ(result.status, 0) << result.err;
        // Reading each entry back under its own name also shows that Name.txt and name.txt stayed
        // two files, with "first" and "second" in them.
        for (const Entry& entry : c.entries) EXPECT_EQ(text_of(scratch_ / "out" / entry.name), entry.content);
#endif
    }
}

// HI.TXT is second in the archive, after A.TXT, whose place is free. Comparing the tree after each
// run therefore also checks that A.TXT was not written before the obstacle was found.
TEST_F(PakCommands, ExistingEntriesAreNeverWrittenThrough) {
    add("A.TXT", "abc");
    add("HI.TXT", "hello");
    pack("a.pak");
    const fs::path out = scratch_ / "out";
    write_file(scratch_ / "victim", std::string("victim"));
    fs::create_directory(scratch_ / "elsewhere");
    struct Case {
        const char* what;
        std::function<void()> place;  // puts something at out/HI.TXT
        std::string without_force;
        std::string with_force;
    };
    const std::string exists = "Cannot extract 'HI.TXT': out/HI.TXT already exists (use --force to replace it)";
    const std::string not_regular = "Cannot extract 'HI.TXT': out/HI.TXT is not a regular file";
    // Without --force, anything at the path counts as existing, even a link whose target is
    // missing. With --force, only a regular file with a single name may be replaced. The relative
    // link is resolved from out, so "../victim" means the victim file in the scratch directory.
    // The hard link is a regular file, but victim and out/HI.TXT make 2 links.
    const std::vector<Case> cases = {
        {"link to a file outside", [&] { fs::create_symlink(scratch_ / "victim", out / "HI.TXT"); }, exists,
         not_regular},
        {"dangling link to outside", [&] { fs::create_symlink(scratch_ / "ghost", out / "HI.TXT"); }, exists,
         not_regular},
        {"relative link out of the directory", [&] { fs::create_symlink("../victim", out / "HI.TXT"); }, exists,
         not_regular},
        {"link to a directory outside", [&] { fs::create_symlink(scratch_ / "elsewhere", out / "HI.TXT"); }, exists,
         not_regular},
        {"directory", [&] { fs::create_directory(out / "HI.TXT"); }, exists, not_regular},
        // Where there are no FIFOs (Windows), a directory in its place.
        {"FIFO",
         [&] {
             if (!tolvane::testing::make_fifo(out / "HI.TXT")) fs::create_directory(out / "HI.TXT");
         },
         exists, not_regular},
        {"second name of a file outside", [&] { fs::create_hard_link(scratch_ / "victim", out / "HI.TXT"); }, exists,
         "Cannot extract 'HI.TXT': out/HI.TXT has 2 links, replacing it would change the file under its other names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with an empty out, so the placed entry is the one thing in the way.
        fs::create_directory(out);
        c.place();
        const auto before = tree(scratch_.path());
        // Both runs share the same obstacle and snapshot: the run without --force must leave it in
        // place for the run with it.
        for (const bool force : {false, true}) {
            std::vector<std::string> arguments = {"extract", "a.pak", "out"};
            if (force) arguments.push_back("--force");
            const RunResult result = tolvane(arguments);
            EXPECT_EQ(result.status, 101);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "tolvane: " + (force ? c.with_force : c.without_force) + "\n");
            EXPECT_EQ(tree(scratch_.path()), before);
        }
        // remove_all deletes links themselves and does not follow them, so victim and elsewhere
        // are still there for the next case.
        fs::remove_all(out);
    }
}

TEST_F(PakCommands, DirectoryThatCannotBeCreated) {
    add("A.TXT", "abc");
    pack("a.pak");
    write_file(scratch_ / "plain", std::string("plain"));
    // One path is itself a regular file, and the other needs that file as a parent directory. Both
    // are reported as "Not a directory", with the path as it was given.
    for (const std::string directory : {"plain", "plain/sub"}) {
        const RunResult result = tolvane({"extract", "a.pak", directory});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: Failed to create directory '" + directory + "': Not a directory (os error 20)\n");
        EXPECT_EQ(text_of(scratch_ / "plain"), "plain");
    }
}

}  // namespace
