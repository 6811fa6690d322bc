// tolvane never destroys a file: an output that is the input, another kind of file, a device or
// the console is refused; a write that fails on a full or read-only file system leaves what was
// there; a closed standard output never cuts an extraction short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "process_runner.hpp"
#include "special_run.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::listing;
using tolvane::testing::make_pix;
using tolvane::testing::noisy_pix;
using tolvane::testing::pak_bytes;
using tolvane::testing::read_file;
using tolvane::testing::RunOptions;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::SpecialRun;
using tolvane::testing::summary_of;
using tolvane::testing::text_of;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// Checks what is left on disk, not only the messages, when tolvane must refuse an output or fails
// to write it. Several tests take a listing as a snapshot, run the program and require the same
// listing afterwards; as it holds names, link targets and contents, a stray temporary file shows
// up as well as a changed output. Plain runs go through the fixture's tolvane method, while
// terminals, closed outputs, size limits and private mounts go through special and are skipped
// where the system lacks them. Refusals and failed writes end with status 101.
const std::string PNG_SIGNATURE = "\x89PNG\r\n\x1A\n";

// Gives each test a 5x3 rose.pix whose index x + y runs from 0 to 6, hence the 7 of 16 colours in
// the reports, and a PNG copied from the samples. If that copy fails, copy_file throws and the
// test body does not run.
class OutputSafety : public ::testing::Test {
protected:
    OutputSafety() {
        write_file(*this / "rose.pix", make_pix(5, 3, [](std::uint32_t x, std::uint32_t y) { return x + y; }));
        fs::copy_file(std::string(TOLVANE_SAMPLES_DIR) + "/picture.png", *this / "picture.png");
    }
    // The options are taken by value, so a caller can redirect standard output while the working
    // directory stays the scratch directory.
    RunResult tolvane(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        options.working_directory = dir_.path();
        return tolvane::testing::run(TOLVANE_EXE, arguments, options);
    }
    RunResult special(const std::vector<std::string>& arguments, SpecialRun how) const {
        how.working_directory = dir_.path();
        return tolvane::testing::run_special(arguments, how);
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    ScratchDir dir_;
};

TEST_F(OutputSafety, AnOutputThatIsTheInputIsRefused) {
    // Two more names for the same file. A hard link cannot be resolved back to the first name, so
    // comparing paths, even resolved ones, would miss it; the files' identity has to be compared.
    fs::create_hard_link(*this / "rose.pix", *this / "second-name.pix");
    fs::create_symlink("rose.pix", *this / "link.png");
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    // --force allows replacing a file that is not a PNG, but must not lift this refusal.
    const std::vector<Case> cases = {
        {{"view", "rose.pix", "rose.pix"}, "rose.pix"},
        {{"view", "rose.pix", "./rose.pix", "--force"}, "./rose.pix"},
        {{"view", "rose.pix", "second-name.pix", "--force"}, "second-name.pix"},
        {{"view", "rose.pix", "link.png"}, "link.png"},
        // A PNG input is a PNG output's kind of file: only its identity refuses it.
        {{"preview", "picture.png", "picture.png"}, "picture.png"},
    };
    const auto before = listing(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult result = tolvane(c.arguments);
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "tolvane: Cannot write '" + c.output + "': it is the input file itself; nothing written\n");
        EXPECT_EQ(listing(dir_.path()), before);
    }

    // Standard output already open on the input (`tolvane view rose.pix - >> rose.pix`).
    if (!tolvane::testing::special_runs_available()) GTEST_SKIP() << "no special runs on this system";
    SpecialRun onto_input;
    // With a dash there is no output path to compare, so the open descriptor itself has to be
    // checked against the input.
    onto_input.stdout_file = (*this / "rose.pix").string();
    const RunResult result = special({"view", "rose.pix", "-"}, onto_input);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "tolvane: Cannot write '-': standard output is the input file itself; nothing written\n");
    EXPECT_EQ(listing(dir_.path()), before);
}

TEST_F(OutputSafety, AnotherFileIsReplacedOnlyWhenItIsAPng) {
    // The same bytes in a separate file: the identity check does not apply, so the refusal must
    // come from the kind of file that is already there.
    write_file(*this / "keep.pix", read_file(*this / "rose.pix"));
    RunResult result = tolvane({"view", "rose.pix", "keep.pix"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err,
              "tolvane: Cannot write 'keep.pix': it exists and is not a PNG (use --force to replace it); nothing "
              "written\n");
    EXPECT_EQ(read_file(*this / "keep.pix"), read_file(*this / "rose.pix"));
    result = tolvane({"view", "rose.pix", "keep.pix", "--force"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(text_of(*this / "keep.pix").substr(0, 8), PNG_SIGNATURE);

    // An older PNG and an empty file are replaced; the replacement keeps the permissions.
    write_file(*this / "old.png", PNG_SIGNATURE + "old");
    // Mode 0640 differs from the usual 0644 of a new file, so a replacement that did not take over
    // the old mode would normally be noticed.
    fs::permissions(*this / "old.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file(*this / "empty.png", std::string());
    for (const char* name : {"old.png", "empty.png"}) {
        SCOPED_TRACE(name);
        result = tolvane({"view", "rose.pix", name});
        EXPECT_EQ(result.status, 0) << result.err;
        const std::string png = text_of(*this / name);
        EXPECT_EQ(png.substr(0, 8), PNG_SIGNATURE);
        // Tells a whole new PNG from the 11 bytes or the empty file that stood there before.
        EXPECT_GT(png.size(), 40u);
    }
    EXPECT_EQ(fs::status(*this / "old.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a link, the file it names is replaced and the link stays.
    fs::create_directory(*this / "real");
    write_file(*this / "real" / "target.png", PNG_SIGNATURE + "old");
    fs::create_symlink("real/target.png", *this / "via-link.png");
    result = tolvane({"view", "rose.pix", "via-link.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(*this / "via-link.png")));
    EXPECT_GT(text_of(*this / "real" / "target.png").size(), 40u);
    EXPECT_EQ(listing(*this / "real").size(), 1u) << "no temporary file left";
}

TEST_F(OutputSafety, StandardOutputIsWrittenAsADashOnly) {
    // "-": the PNG on standard output, the report on standard error.
    RunResult result = tolvane({"view", "rose.pix", "-", "--scale", "2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, 8), PNG_SIGNATURE);
    EXPECT_EQ(result.err, "Rendered rose.pix -> - (5x3, 7 of 16 colours used, PNG 10x6)\n");
    result = tolvane({"preview", "picture.png", "-", "32", "16"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, 8), PNG_SIGNATURE);
    EXPECT_EQ(result.err.rfind("Previewed picture.png -> - (32x16, ", 0), 0u) << result.err;

    // `tolvane view rose.pix /dev/stdout > so.png`: refused, nothing mixed into so.png.
    RunOptions to_file;
    to_file.stdout_path = (*this / "so.png").string();
    result = tolvane({"view", "rose.pix", "/dev/stdout"}, to_file);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err,
              "tolvane: Cannot write '/dev/stdout': it is where standard output or standard error goes (give '-' for "
              "standard output); nothing written\n");
    // The redirection has created so.png, and /dev/stdout leads to it. It must stay empty, as the
    // refusal goes to standard error.
    EXPECT_EQ(text_of(*this / "so.png"), "");

    result = tolvane({"view", "rose.pix", "/dev/null"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err,
              "tolvane: Cannot write '/dev/null': it is not a regular file (give '-' for standard output); nothing "
              "written\n");

    // A PNG is never sent to a terminal.
    if (!tolvane::testing::special_runs_available()) GTEST_SKIP() << "no special runs on this system";
    SpecialRun terminal;
    terminal.terminal_stdout = true;
    result = special({"view", "rose.pix", "-"}, terminal);
    // Where no terminal can be provided, only this check is passed over and the closed output
    // below is still tested.
    if (result.status != tolvane::testing::NOT_AVAILABLE) {
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.err,
                  "tolvane: Cannot write '-': standard output is a terminal (redirect it to a file or a pipe); "
                  "nothing written\n");
    }

    SpecialRun closed;
    closed.closed_stdout = true;
    result = special({"view", "rose.pix", "-"}, closed);
    EXPECT_EQ(result.status, 101);
    // This is the error of a pipe whose reader has gone. Here a write was tried and failed, hence
    // "Failed to write" where the refusals say "Cannot write".
    EXPECT_EQ(result.err, "tolvane: Failed to write to standard output: Broken pipe (os error 32)\n");
}

// An archive with a small file that exists already in the target and a large one.
const std::string FORCED_ARCHIVE = pak_bytes({{"A", "new"}, {"BIG", std::string(200000, 'b')}});

TEST_F(OutputSafety, AWriteThatFailsLeavesTheExistingOutputAsItWas) {
    // At 4 bits a pixel the noise needs 640 * 288 / 2 = 92160 bytes and hardly compresses, so the
    // PNG exceeds the limit of 65536 and the write breaks off partway.
    write_file(*this / "big.pix", noisy_pix(640, 288));
    write_file(*this / "a.pak", FORCED_ARCHIVE);
    fs::create_directory(*this / "dir");
    // A precedes BIG in the archive and its three new bytes would fit under the limit. It must
    // still hold "old" after BIG fails, so a forced extraction replaces all its files or none.
    write_file(*this / "dir" / "A", std::string("old"));
    write_file(*this / "out.png", PNG_SIGNATURE + "old");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"view", "big.pix", "out.png"}, "Failed to write 'out.png': File too large (os error 27)"},
        {{"preview", "picture.png", "out.png", "1280", "576", "-d"},
         "Failed to write 'out.png': File too large (os error 27)"},
        {{"preview", "picture.png", "out.png", "--compare"}, "Failed to write 'out.png': File too large (os error 27)"},
        {{"extract", "a.pak", "dir", "--force"}, "Failed to write 'dir/BIG': File too large (os error 27)"},
    };
    const auto before = listing(dir_.path());
    // A listing does not descend into subdirectories, so dir needs a snapshot of its own.
    const auto before_dir = listing(*this / "dir");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        if (!tolvane::testing::special_runs_available()) GTEST_SKIP() << "no special runs on this system";
        SpecialRun limited;
        limited.file_size_limit = 65536;
        const RunResult result = special(c.arguments, limited);
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: " + c.error + "\n");
        EXPECT_EQ(listing(dir_.path()), before);
        EXPECT_EQ(listing(*this / "dir"), before_dir);
    }
}

TEST_F(OutputSafety, AFullOrReadOnlyFileSystemLeavesTheExistingOutputAsItWas) {
    write_file(*this / "big.pix", noisy_pix(640, 288));
    write_file(*this / "a.pak", FORCED_ARCHIVE);
    const fs::path place = *this / "place";
    const fs::path after = *this / "after";
    fs::create_directory(place);
    // The complete listing expected after every case. Contents of up to 64 bytes appear in it as
    // they are, and a third entry would be a leftover temporary file.
    const std::map<std::string, std::string> existing = {{"out.png", "file " + PNG_SIGNATURE + "old"},
                                                         {"A", "file old"}};
    struct Case {
        bool read_only;
        std::vector<std::string> arguments;
        std::string error;
    };
    // On the full file system extraction fails at BIG, since the three bytes of A still fit; on
    // the read-only one it fails at A, the first entry.
    const std::vector<Case> cases = {
        {false,
         {"view", "big.pix", "place/out.png"},
         "Failed to write 'place/out.png': No space left on device (os error 28)"},
        {false,
         {"extract", "--force", "a.pak", "place"},
         "Failed to write 'place/BIG': No space left on device (os error 28)"},
        {true,
         {"view", "big.pix", "place/out.png"},
         "Failed to create 'place/out.png': Read-only file system (os error 30)"},
        {true,
         {"preview", "picture.png", "place/out.png"},
         "Failed to create 'place/out.png': Read-only file system (os error 30)"},
        {true,
         {"extract", "--force", "a.pak", "place"},
         "Failed to write 'place/A': Read-only file system (os error 30)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // By default fs::copy fails when a file already exists at the destination, so the copy
        // from the previous case has to go first.
        fs::remove_all(after);
        if (!tolvane::testing::special_runs_available()) GTEST_SKIP() << "no special runs on this system";
        SpecialRun run;
        run.own_mounts = true;
        run.prepare = [&] {
            // A file system of its own, 64 KiB, that only this run sees.
            if (!tolvane::testing::mount_memory_file_system(place, 65536)) return false;
            // The old files are written after the mount, which hides whatever the directory held
            // before, and ahead of the remount, which would refuse the writes.
            write_file(place / "out.png", PNG_SIGNATURE + "old");
            write_file(place / "A", std::string("old"));
            return !c.read_only || tolvane::testing::remount_read_only(place);
        };
        // The mount is visible only to this run, so its files are copied to a directory outside
        // it, where the test can list them.
        run.inspect = [&] { fs::copy(place, after); };
        const RunResult result = special(c.arguments, run);
        if (result.status == tolvane::testing::NOT_AVAILABLE) GTEST_SKIP() << "no file system of its own here";
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: " + c.error + "\n");
        EXPECT_EQ(listing(after), existing);
    }
}

TEST_F(OutputSafety, ExtractFinishesEveryFileWhenStandardOutputIsClosed) {
    std::vector<tolvane::testing::PakEntry> entries;
    for (int i = 0; i < 64; ++i) {
        std::string name = "F";
        if (i < 10) name += '0';
        name += std::to_string(i);
        // Length and letter both depend on i. The letters repeat after 26 entries, but F00 and F26
        // still differ, with 1000 and 1026 bytes, so contents under swapped names would be
        // noticed.
        entries.push_back({name, std::string(static_cast<std::size_t>(1000 + i), static_cast<char>('a' + i % 26))});
    }
    write_file(*this / "many.pak", pak_bytes(entries));
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "quiet");
        // Without this, the second pass could succeed on files left by the first.
        fs::remove_all(*this / "out");
        if (!tolvane::testing::special_runs_available()) GTEST_SKIP() << "no special runs on this system";
        SpecialRun closed;
        closed.closed_stdout = true;
        std::vector<std::string> arguments = {"extract", "many.pak", "out"};
        if (verbose) arguments.push_back("-v");
        const RunResult result = special(arguments, closed);
        EXPECT_EQ(result.status, 101);
        // The lost report alone makes the run a failure; the files checked below must be complete
        // all the same.
        EXPECT_EQ(result.err, "tolvane: failed printing to stdout: Broken pipe (os error 32)\n");
        const auto files = listing(*this / "out");
        ASSERT_EQ(files.size(), 64u);
        for (const auto& entry : entries) EXPECT_EQ(files.at(entry.name), "file " + summary_of(entry.content));
    }
}

TEST_F(OutputSafety, ExtractNeverReplacesTheArchiveItself) {
    // The archive has an entry with its own name, which would overwrite it when extracted into the
    // same directory. X would do no harm, but the unchanged listing requires that it is not
    // written either.
    write_file(*this / "SELF.PAK", pak_bytes({{"SELF.PAK", "inner"}, {"X", "x"}}));
    const auto before = listing(dir_.path());
    const RunResult result = tolvane({"extract", "--force", "SELF.PAK", "."});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "tolvane: Cannot extract 'SELF.PAK': ./SELF.PAK is the archive itself\n");
    EXPECT_EQ(listing(dir_.path()), before);
}

}  // namespace
