// tolvane build end to end: the same bytes and messages as the programs, only what is out of date
// built again, steps ordered after what writes their inputs, a failing line reported with its
// number while the rest builds, and project files refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "build_step.hpp"
#include "fixtures.hpp"
#include "process_runner.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::listing;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::text_of;
using tolvane::testing::write_file;

// Runs the tolvane executable's build command in a fresh scratch project for each test and
// compares status, messages and bytes with what quantara, bundra and cindrel give on their own. A
// test writes a project file with project(), starts a child process with build() or run(), and
// reduces the output to a list of built files with built(). One test instead calls run_step()
// inside the test process. Within a test the folder carries over from one step or case to the
// next, so the order of the steps there matters.
const std::string SAMPLES = TOLVANE_SAMPLES_DIR;

// A project folder: two pictures, two ROM files and the files of an archive.
class Build : public ::testing::Test {
protected:
    Build() {
        // The folders come first because copy_file does not create a missing parent. A failed copy
        // throws out of the constructor, so the test fails before its body runs.
        for (const char* folder : {"pics", "roms", "out"}) fs::create_directory(scratch_ / folder);
        fs::copy_file(SAMPLES + "/picture.png", scratch_ / "pics/a.png");
        // Both pictures have the same content, so a.pix and b.pix can differ only through the
        // options on their lines.
        fs::copy_file(SAMPLES + "/picture.png", scratch_ / "pics/b.png");
        for (const char* rom : {"basic2000.bin", "monitor_a000.bin"}) {
            fs::copy_file(SAMPLES + "/roms/" + rom, scratch_ / "roms" / rom);
        }
        write_file(scratch_ / "out/HELLO.TXT", std::string("hello\n"));
        // The name has 29 characters, over the 16 that bundra takes, so each packing of out skips
        // the file with a warning. The tests rely on that warning to see messages of a successful
        // step.
        write_file(scratch_ / "out/notes_longer_than_sixteen.txt", std::string("skipped\n"));
    }

    // The default name is the one build reads when no -f is given. A name may contain a folder, as
    // in "sub/Tolvanefile", but the test has to create that folder first.
    void project(const std::string& text, const std::string& name = "Tolvanefile") const {
        write_file(scratch_ / name, text);
    }

    // The child process starts in the scratch folder, so relative paths in arguments and project
    // files resolve there and not where the tests were started. The arguments leave out the
    // program's own name.
    RunResult run(const std::string& program, const std::vector<std::string>& arguments) const {
        tolvane::testing::RunOptions options;
        options.working_directory = scratch_.path();
        return tolvane::testing::run(program, arguments, options);
    }

    // Takes the list by value because it puts the command word in front: build({"-j", "2"}) runs
    // "tolvane build -j 2".
    RunResult build(std::vector<std::string> arguments = {}) const {
        arguments.insert(arguments.begin(), "build");
        return run(TOLVANE_EXE, arguments);
    }

    // The "built" lines of a build's output, in the order of the outputs' names.
    static std::vector<std::string> built(const RunResult& result) {
        std::vector<std::string> outputs;
        std::size_t at = 0;
        // The searched text is 8 characters long, so the output's name starts at `at` + 8 and runs
        // to the end of the line. From "] built out/a.pix" it takes the 9 characters "out/a.pix".
        // Without a closing newline `end` is npos: substr then takes the rest and the next find
        // ends the loop.
        while ((at = result.out.find("] built ", at)) != std::string::npos) {
            const std::size_t end = result.out.find('\n', at);
            outputs.push_back(result.out.substr(at + 8, end - at - 8));
            at = end;
        }
        // The order in which steps finish is not something the tests fix, so the expected lists
        // are written sorted too, with "game.pak" before "out/a.pix".
        std::sort(outputs.begin(), outputs.end());
        return outputs;
    }

    std::string bytes(const std::string& path) const { return text_of(scratch_ / path); }

    // As a member it is constructed before the constructor's body fills it. Each test gets its own
    // fixture object, so no test sees another's files.
    ScratchDir scratch_;
};

const char* const PROJECT =
    "# pictures, an archive of them, and a load file of a picture and a ROM\n"
    "bundra out game.pak\n"
    "quantara pics/a.png out/a.pix 160 72 -d\n"
    "quantara 'pics/b.png' \"out/b.pix\" --dither-mode ordered --gravity north\n"
    "quantara pics/a.png gfx2000.bin 32 16 -t none\n"
    "cindrel game.prg gfx2000.bin roms/monitor_a000.bin\n";

TEST_F(Build, GivesTheBytesOfEachLinesCommand) {
    project(PROJECT);
    const RunResult result = build({"-j", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    // This is the whole of standard error: the program's own warning, prefixed with the project
    // file and the number of the bundra line.
    EXPECT_EQ(result.err, "Tolvanefile:2: Skipping 'notes_longer_than_sixteen.txt': name exceeds 16 chars\n");
    EXPECT_EQ(built(result), (std::vector<std::string>{"game.pak", "game.prg", "gfx2000.bin", "out/a.pix", "out/b.pix"}));
    // The match stops after "in ", leaving the rest of the summary line unchecked.
    EXPECT_NE(result.out.find("Built 5, up to date 0, failed 0, in "), std::string::npos) << result.out;

    // The same commands, one after the other, in the order the steps wait for each other.
    const std::vector<std::vector<std::string>> commands = {
        {QUANTARA_EXE, "pics/a.png", "ref/a.pix", "160", "72", "-d"},
        {QUANTARA_EXE, "pics/b.png", "ref/b.pix", "--dither-mode", "ordered", "--gravity", "north"},
        {QUANTARA_EXE, "pics/a.png", "ref/gfx2000.bin", "32", "16", "-t", "none"},
        {CINDREL_EXE, "ref/game.prg", "ref/gfx2000.bin", "roms/monitor_a000.bin"},
    };
    // The references go beside out and not into it, so that packing out for the reference finds
    // the same files that the build packed.
    fs::create_directory(scratch_ / "ref");
    for (const auto& command : commands) {
        // The first element is the executable and the rest its arguments. The order of the list
        // matters, as cindrel reads the ref/gfx2000.bin written by the command before it.
        const RunResult reference = run(command[0], {command.begin() + 1, command.end()});
        ASSERT_EQ(reference.status, 0) << reference.err;
    }
    for (const char* name : {"a.pix", "b.pix"}) EXPECT_EQ(bytes(std::string("out/") + name), bytes(std::string("ref/") + name));
    EXPECT_EQ(bytes("gfx2000.bin"), bytes("ref/gfx2000.bin"));
    EXPECT_EQ(bytes("game.prg"), bytes("ref/game.prg"));
    // bundra packs the pictures that the other steps wrote into its directory.
    ASSERT_EQ(run(BUNDRA_EXE, {"out", "ref/game.pak"}).status, 0);
    EXPECT_EQ(bytes("game.pak"), bytes("ref/game.pak"));
    EXPECT_NE(bytes("game.pak").find("a.pix"), std::string::npos);
}

// Each program run inside tolvane against the program itself: status, lines and bytes.
TEST_F(Build, AStepRunsAsItsProgram) {
    // The directory to pack holds one name that fits and one of 23 characters, so the warning
    // about a skipped name is compared as well.
    fs::create_directory(scratch_ / "pak");
    write_file(scratch_ / "pak/A.TXT", std::string("abc"));
    write_file(scratch_ / "pak/a_name_over_sixteen.bin", std::string("x"));
    // run_step() works in the test's own process, whose working directory is not the scratch
    // folder, so the paths have to be absolute. The real program gets the same words, so that
    // messages quoting a path can match exactly.
    const std::string s = scratch_.path().string() + "/";
    using tolvane::tool::BuildProgram;
    // `words` starts with the program's name, as on a project line. `output` names the same file
    // as the output among the words, but relative to the scratch folder; in the words it is third
    // for quantara and bundra and second for cindrel.
    struct Case {
        BuildProgram program;
        std::vector<std::string> words;
        std::string output;
    };
    // The table does not say which cases fail. The status of the real program decides which checks
    // follow, so a case can be added without working out its outcome by hand.
    const Case cases[] = {
        {BuildProgram::Quantara, {"quantara", s + "pics/a.png", s + "out/a.pix", "160", "72", "-d"}, "out/a.pix"},
        {BuildProgram::Quantara, {"quantara", s + "pics/a.png", s + "out/b.pix", "--fit", "--border", "3"}, "out/b.pix"},
        {BuildProgram::Quantara, {"quantara", s + "pics/missing.png", s + "out/c.pix"}, "out/c.pix"},
        {BuildProgram::Quantara, {"quantara", s + "pics/a.png", s + "no/d.pix"}, "no/d.pix"},
        {BuildProgram::Quantara, {"quantara", s + "pics/a.png", s + "out/e.pix", "--crop", "0,0,9999,1"}, "out/e.pix"},
        {BuildProgram::Bundra, {"bundra", s + "pak", s + "out/p.pak"}, "out/p.pak"},
        {BuildProgram::Bundra, {"bundra", s + "no", s + "out/q.pak"}, "out/q.pak"},
        {BuildProgram::Cindrel, {"cindrel", s + "out/g.prg", s + "roms/basic2000.bin", s + "roms/monitor_a000.bin"}, "out/g.prg"},
        {BuildProgram::Cindrel, {"cindrel", s + "out/h.prg", s + "roms/basic2000.bin", s + "roms/nothing.bin"}, "out/h.prg"},
        {BuildProgram::Cindrel, {"cindrel", s + "out/i.prg", s + "roms/basic2000.bin", s + "roms/basic2000.bin"}, "out/i.prg"},
    };
    const std::map<BuildProgram, std::string> programs = {
        {BuildProgram::Quantara, QUANTARA_EXE}, {BuildProgram::Bundra, BUNDRA_EXE}, {BuildProgram::Cindrel, CINDREL_EXE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1] + " " + c.words[2]);
        const fs::path output = scratch_ / c.output;
        const RunResult expected = run(programs.at(c.program), {c.words.begin() + 1, c.words.end()});
        // Read now, because the next line overwrites the file. "none" only stands in for a missing
        // output and is compared with nothing unless the program succeeded.
        const std::string expected_bytes = fs::exists(output) ? text_of(output) : "none";
        // Replaces what the real program wrote. Otherwise a step that wrote nothing would still
        // pass the comparison of bytes. For no/d.pix there is no folder to write in, so it is left
        // out.
        if (fs::exists(output.parent_path())) write_file(output, std::string("previous"));
        // Taken after "previous" is written, so a failing step has to leave exactly that content.
        // The decltype gives an empty listing of the same type, which the conditional operator
        // needs for its second branch.
        const auto folder_before = fs::exists(output.parent_path()) ? listing(output.parent_path()) : decltype(listing(output)){};

        // The values are given by position, so they have to follow the order of BuildStep's
        // fields.
        tolvane::tool::BuildStep step{1, c.program, c.words, s + c.output, {}, std::nullopt, {}};
        const tolvane::tool::StepRun got = tolvane::tool::run_step(step);
        std::string out, err;
        for (const auto& line : got.lines) {
            (line.stream == tolvane::StandardStream::Output ? out : err) += line.text + "\n";
        }
        EXPECT_EQ(got.status, expected.status);
        EXPECT_EQ(err, expected.err);
        // Errors are compared for either outcome, but standard output and bytes only after
        // success.
        if (expected.status == 0) {
            EXPECT_EQ(out, expected.out);
            EXPECT_EQ(text_of(output), expected_bytes);
        } else if (fs::exists(output.parent_path())) {
            // The output from before stays as it was, and no temporary file is left.
            EXPECT_EQ(listing(output.parent_path()), folder_before);
        }
    }
}

TEST_F(Build, BuildsOnlyWhatIsOutOfDate) {
    project(PROJECT);
    ASSERT_EQ(build().status, 0);
    struct Case {
        const char* change;
        std::function<void()> make;
        std::vector<std::string> built;
    };
    // The cases run in this order on one folder, each from the state the one before left. Changes
    // spread by content: new bytes in b.pix also rebuild game.pak, while the deleted a.pix comes
    // back with the same bytes and leaves the archive alone. The changed size stays in the project
    // file for the later cases.
    const Case cases[] = {
        {"nothing", [] {}, {}},
        {"a ROM file's content", [&] { write_file(scratch_ / "roms/monitor_a000.bin", std::string(256, 'x')); },
         {"game.prg"}},
        {"a picture's time only (its content is the same)",
         [&] { fs::last_write_time(scratch_ / "pics/b.png", fs::last_write_time(scratch_ / "pics/b.png") + std::chrono::hours(1)); },
         {}},
        {"a picture whose conversion gives other bytes: the archive of it too",
         [&] { ASSERT_EQ(run(TOLVANE_EXE, {"view", "out/a.pix", "pics/b.png", "--force"}).status, 0); },
         {"game.pak", "out/b.pix"}},
        {"a deleted output", [&] { fs::remove(scratch_ / "out/a.pix"); }, {"out/a.pix"}},
        {"a line's words",
         [&] {
             std::string text = PROJECT;
             text.replace(text.find("32 16"), 5, "32 24");
             project(text);
         },
         {"game.prg", "gfx2000.bin"}},
        {"a file added to the archive's directory", [&] { write_file(scratch_ / "out/NEW.TXT", std::string("new")); },
         {"game.pak"}},
        {"a deleted record", [&] { fs::remove(scratch_ / ".Tolvanefile.record"); },
         {"game.pak", "game.prg", "gfx2000.bin", "out/a.pix", "out/b.pix"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // An ASSERT inside a change returns from that lambda only, so the build below still runs
        // after a failed change.
        c.make();
        const RunResult result = build();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(built(result), c.built) << result.out;
    }
    // Nothing has changed since the last case, so all five outputs appear only because of
    // --always.
    const RunResult again = build({"--always"});
    EXPECT_EQ(built(again).size(), 5u);
}

TEST_F(Build, AFailingLineIsReportedWithItsNumberAndTheRestBuilds) {
    project(PROJECT);
    ASSERT_EQ(build().status, 0);
    const std::string previous = bytes("out/b.pix");
    write_file(scratch_ / "pics/b.png", std::string("not a picture"));
    fs::remove(scratch_ / "out/a.pix");
    write_file(scratch_ / "roms/monitor_a000.bin", std::string(16, 'y'));

    const RunResult result = build();
    // Run on the same broken picture to get the exact error text, newline included, that the build
    // has to show after "Tolvanefile:4: ". Its output path lies outside out, which is listed
    // below.
    const RunResult program = run(QUANTARA_EXE, {"pics/b.png", "elsewhere.pix"});
    ASSERT_EQ(program.status, 101);
    // The build has its own status for a failed step, 1, and does not pass on the program's 101.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Tolvanefile:4: " + program.err + "Tolvanefile:2: not built: it waits for line 4, which did not build\n");
    EXPECT_EQ(built(result), (std::vector<std::string>{"game.prg", "out/a.pix"}));
    EXPECT_NE(result.out.find("Built 2, up to date 1, failed 1, not built 1, in "), std::string::npos) << result.out;
    EXPECT_EQ(bytes("out/b.pix"), previous);
    for (const auto& [name, what] : listing(scratch_ / "out")) EXPECT_EQ(name.find(".building-"), std::string::npos);
}

TEST_F(Build, RefusedProjectFilesWriteNothing) {
    struct Case {
        std::string text;
        std::string err;
    };
    const Case cases[] = {
        {"quantara pics/a.png out/a.pix\nmake all\n",
         "Tolvanefile:2: unknown program 'make': a line runs quantara, bundra or cindrel\n"},
        {"\nquantara pics/a.png\n",
         "Tolvanefile:2: quantara takes a picture and an output: Usage: quantara <input_image> <output.pix> "
         "[target_w] [target_h] [options]\n"},
        {"quantara pics/a.png out/a.pix --dither-mode fancy\n",
         "Tolvanefile:1: quantara refuses this command line: Unknown dither mode \"fancy\": choose none, classic, "
         "linear or ordered\n"},
        {"bundra out\n", "Tolvanefile:1: bundra takes a directory and an output: Usage: bundra <input_directory> <output.pak>\n"},
        {"cindrel game.prg\n",
         "Tolvanefile:1: cindrel takes an output and at least one ROM file: Usage: cindrel <output.prg> "
         "<rom2000.bin> [rom4000.bin ...]\n"},
        {"quantara pics/a.png out/a.pix\nquantara pics/b.png ./out/../out/a.pix\n",
         "Tolvanefile:2: './out/../out/a.pix' is written by line 1 already\n"},
        {"quantara out/b.pix pics/c.png\nquantara pics/c.png out/b.pix\n",
         "Tolvanefile:1: lines 1 and 2 wait for each other's outputs (a cycle)\n"},
        {"quantara pics/*.png out/a.pix\n",
         "Tolvanefile:1: '*' (a pattern) is not taken: list the files, or quote it to use it in a name\n"},
    };
    const auto before = listing(scratch_.path());
    // Listed separately because several of the refused lines name outputs in out.
    const auto out_before = listing(scratch_ / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        project(c.text, "bad.tolvane");
        const RunResult result = build({"-f", "bad.tolvane"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        std::string err = c.err;
        // Both names have 11 characters. The search resumes at the replaced place without moving
        // on, which still ends because "bad.tolvane" does not contain "Tolvanefile".
        for (std::size_t at = 0; (at = err.find("Tolvanefile", at)) != std::string::npos;) err.replace(at, 11, "bad.tolvane");
        EXPECT_EQ(result.err, err + "Nothing was built.\n");
        // Removed before the listings are compared, as the project file was not there when
        // `before` was taken.
        fs::remove(scratch_ / "bad.tolvane");
        EXPECT_EQ(listing(scratch_.path()), before);
        EXPECT_EQ(listing(scratch_ / "out"), out_before);
    }
    // This test never writes a Tolvanefile, so the default name is missing. An unreadable project
    // file gives 101, unlike the 2 for a refused one.
    const RunResult missing = build();
    EXPECT_EQ(missing.status, 101);
    EXPECT_EQ(missing.err.rfind("tolvane: Cannot read the project file 'Tolvanefile': ", 0), 0u) << missing.err;
}

TEST_F(Build, ADryRunShowsWhatWouldRunAndWritesNothing) {
    // Paths are relative to the project file's folder, wherever the build starts.
    fs::create_directory(scratch_ / "sub");
    project("bundra ../out game.pak\n"
            "quantara ../pics/a.png ../out/a.pix 160 72 -d\n"
            "quantara '../pics/b.png' \"../out/b.pix\" --dither-mode ordered --gravity north\n"
            "quantara ../pics/a.png gfx2000.bin 32 16 -t none\n"
            "cindrel game.prg gfx2000.bin ../roms/monitor_a000.bin\n",
            "sub/Tolvanefile");
    const auto before = listing(scratch_.path());
    RunResult result = build({"-f", "sub/Tolvanefile", "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(listing(scratch_.path()), before);
    // Outputs without "../" would land beside the project file, so sub is checked directly.
    EXPECT_FALSE(fs::exists(scratch_ / "sub/game.pak"));
    EXPECT_NE(result.out.find("sub/Tolvanefile:4: quantara ../pics/a.png gfx2000.bin 32 16 -t none\n"), std::string::npos)
        << result.out;
    // All five count, even game.prg, whose input gfx2000.bin does not exist yet because nothing
    // ran.
    EXPECT_NE(result.out.find("Would build 5, up to date 0, failed 0, in "), std::string::npos) << result.out;

    result = build({"-f", "sub/Tolvanefile"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(scratch_ / "sub/game.pak"));
    EXPECT_TRUE(fs::exists(scratch_ / "sub/.Tolvanefile.record"));
    // The real build left its record in sub, so the same dry run now finds nothing to do.
    result = build({"-f", "sub/Tolvanefile", "--dry-run"});
    EXPECT_NE(result.out.find("Would build 0, up to date 5, failed 0, in "), std::string::npos) << result.out;
}

}  // namespace
