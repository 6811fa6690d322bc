// End-to-end runs of the built program: console lines, exit status and the bytes it writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "failure.hpp"
#include "process_runner.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tolvane::testing::RunOptions;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;

// Starts the built executable in a fresh scratch directory and compares its exit status, both
// console streams and the bytes it leaves on disk with what is expected. Most runs are rows of
// cli_cases(), which one parameterised test plays through run_in(): it plants the files, starts
// the program, then checks the streams before the output file. The tests after the table cover
// what a row has no field for, such as a stream tied to a full device or an executable started
// under another name.
const std::string USAGE = "Usage: cindrel <output.prg> <rom2000.bin> [rom4000.bin ...]\n";
const std::string TOO_LARGE = "Error: combined image exceeds 64KB 6502 address space\n";
// Planted as an existing output before runs that must fail early. A program that opened the file
// for writing before checking its inputs would truncate these three bytes, and the comparison
// would show it.
const Bytes OLD_OUTPUT{'o', 'l', 'd'};

Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes data(size);
    // Stepping by 13, an odd number, gives 256 different values before the low byte repeats, and
    // the added i >> 8 shifts each further block by one. With seed 1, byte 0 is 1, byte 1 is 14
    // and byte 256 is 2 rather than 1, so data copied 256 bytes too early or late also fails the
    // comparison.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
    return data;
}

// Joins parts in order to spell out an expected file: a two-byte header, low byte first, then the
// image. The header {0x00, 0x20} stands for load address $2000.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes zeros(std::size_t size) { return Bytes(size, 0x00); }

RunResult run_in(const ScratchDir& dir, const std::vector<std::string>& arguments, RunOptions options = {}) {
    // The options arrive by value, so setting the directory here leaves the caller's copy as it
    // was. Relative arguments resolve inside the scratch directory, which keeps its path out of
    // the messages being compared.
    options.working_directory = dir.path();
    return tolvane::testing::run(CINDREL_EXE, arguments, options);
}

// Rows are filled by position, so a new field has to go at the end with a default, as output_path
// does, or the existing rows shift or stop compiling.
struct CliCase {
    std::string name;
    std::vector<std::pair<std::string, Bytes>> files;  // made in the working directory first
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
    std::optional<Bytes> output;  // expected content of output_path; none: it must not exist
    std::string output_path = "out.prg";
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failure would dump the
// raw bytes of the struct.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class Cli : public ::testing::TestWithParam<CliCase> {};

TEST_P(Cli, Run) {
    const CliCase& c = GetParam();
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) {
        // Some rows name files in subdirectories, such as a000/rom2000.bin, and these must exist
        // before the write.
        fs::create_directories((dir / name).parent_path());
        tolvane::testing::write_file(dir / name, bytes);
    }
    const RunResult result = run_in(dir, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    const fs::path output = dir / c.output_path;
    if (c.output) {
        ASSERT_TRUE(fs::exists(output));
        EXPECT_EQ(tolvane::testing::read_file(output), *c.output);
    } else {
        EXPECT_FALSE(fs::exists(output));
    }
}

// 8192 is $2000, so BASIC loaded at $2000 ends at $3FFF, directly below EXT at $4000. SMALL has
// 300 bytes, $12C, and ends at $A12B when loaded at $A000. The different seeds make a swap of two
// ROMs visible.
const Bytes BASIC = pattern(8192, 1);
const Bytes EXT = pattern(8192, 50);
const Bytes SMALL = pattern(300, 7);
const Bytes TINY = pattern(20, 200);

std::vector<CliCase> cli_cases() {
    const std::string is_a_directory = tolvane::describe_os_error(tolvane::OsError::IsADirectory);
    // The total in the summary line is the span plus the two header bytes. In
    // SortedByAddressNotByCommandLine the span runs from $2000 up to but not including $A12C,
    // which is 33068 bytes, hence 33070. Printed end addresses are inclusive, so an empty ROM at
    // $2000 shows $1FFF, one below its start. Failing rows also pin the order of checks:
    // nothing.bin is reported for its name although the file is missing too, and no_word_after.bin
    // goes unmentioned because the ROM before it already failed.
    return {
        // Usage.
        {"NoArguments", {}, {}, 1, "", USAGE, std::nullopt},
        {"OnlyTheOutput", {}, {"out.prg"}, 1, "", USAGE, std::nullopt},
        {"OnlyTheOutputLeavesItAlone", {{"out.prg", OLD_OUTPUT}}, {"out.prg"}, 1, "", USAGE, OLD_OUTPUT},

        // Successful runs.
        {"TwoAdjacent",
         {{"basic2000.bin", BASIC}, {"ext4000.bin", EXT}},
         {"out.prg", "basic2000.bin", "ext4000.bin"},
         0,
         "  Mapped 8192           -> $2000..$3FFF (8192 bytes)\n"
         "  Mapped 16384          -> $4000..$5FFF (8192 bytes)\n"
         "Wrote 'out.prg' ($2000..$5FFF, 16386 bytes total)\n",
         "",
         concat({{0x00, 0x20}, BASIC, EXT})},
        {"SortedByAddressNotByCommandLine",
         {{"mon_a000.bin", SMALL}, {"basic2000.bin", BASIC}},
         {"out.prg", "mon_a000.bin", "basic2000.bin"},
         0,
         "  Mapped 8192           -> $2000..$3FFF (8192 bytes)\n"
         "  Mapped 40960          -> $A000..$A12B (300 bytes)\n"
         "Wrote 'out.prg' ($2000..$A12B, 33070 bytes total)\n",
         "",
         concat({{0x00, 0x20}, BASIC, zeros(0xA000 - 0x4000), SMALL})},
        {"SingleEmptyRom",
         {{"rom2000.bin", {}}},
         {"out.prg", "rom2000.bin"},
         0,
         "  Mapped 8192           -> $2000..$1FFF (0 bytes)\n"
         "Wrote 'out.prg' ($2000..$1FFF, 2 bytes total)\n",
         "",
         Bytes{0x00, 0x20}},
        {"FillsToTheTop",
         {{"ROM_A000.BIN", pattern(24576, 3)}},
         {"out.prg", "ROM_A000.BIN"},
         0,
         "  Mapped 40960          -> $A000..$FFFF (24576 bytes)\n"
         "Wrote 'out.prg' ($A000..$FFFF, 24578 bytes total)\n",
         "",
         concat({{0x00, 0xA0}, pattern(24576, 3)})},
        {"GapFromLowestToHighestIsZero",
         {{"k0400.bin", TINY}, {"rom_a000.bin", SMALL}},
         {"out.prg", "k0400.bin", "rom_a000.bin"},
         0,
         "  Mapped 1024           -> $0400..$0413 (20 bytes)\n"
         "  Mapped 40960          -> $A000..$A12B (300 bytes)\n"
         "Wrote 'out.prg' ($0400..$A12B, 40238 bytes total)\n",
         "",
         concat({{0x00, 0x04}, TINY, zeros(0xA000 - 0x0414), SMALL})},
        {"EmptyRomsStillSpan",
         {{"a0400", {}}, {"b2000", {}}},
         {"out.prg", "b2000", "a0400"},
         0,
         "  Mapped 1024           -> $0400..$03FF (0 bytes)\n"
         "  Mapped 8192           -> $2000..$1FFF (0 bytes)\n"
         "Wrote 'out.prg' ($0400..$1FFF, 7170 bytes total)\n",
         "",
         concat({{0x00, 0x04}, zeros(7168)})},
        {"SameAddressLaterWins",
         {{"first2000", SMALL}, {"second2000", TINY}},
         {"out.prg", "first2000", "second2000"},
         0,
         "  Mapped 8192           -> $2000..$212B (300 bytes)\n"
         "  Mapped 8192           -> $2000..$2013 (20 bytes)\n"
         "Wrote 'out.prg' ($2000..$212B, 302 bytes total)\n",
         "",
         concat({{0x00, 0x20}, TINY, Bytes(SMALL.begin() + 20, SMALL.end())})},
        {"HigherOverwritesLower",
         {{"big2000", concat({pattern(8192, 9), pattern(8192, 90)})}, {"over4000", EXT}},
         {"out.prg", "big2000", "over4000"},
         0,
         "  Mapped 8192           -> $2000..$5FFF (16384 bytes)\n"
         "  Mapped 16384          -> $4000..$5FFF (8192 bytes)\n"
         "Wrote 'out.prg' ($2000..$5FFF, 16386 bytes total)\n",
         "",
         concat({{0x00, 0x20}, pattern(8192, 9), EXT})},
        {"OutputExistingIsReplaced",
         {{"out.prg", pattern(40000, 1)}, {"x6000", TINY}},
         {"out.prg", "x6000"},
         0,
         "  Mapped 24576          -> $6000..$6013 (20 bytes)\n"
         "Wrote 'out.prg' ($6000..$6013, 22 bytes total)\n",
         "",
         concat({{0x00, 0x60}, TINY})},
        {"OutputNamesARom",
         {{"rom2000.bin", SMALL}},
         {"rom2000.bin", "rom2000.bin"},
         0,
         "  Mapped 8192           -> $2000..$212B (300 bytes)\n"
         "Wrote 'rom2000.bin' ($2000..$212B, 302 bytes total)\n",
         "",
         concat({{0x00, 0x20}, SMALL}),
         "rom2000.bin"},
        {"DashArgumentsArePaths",
         {{"-rom2000", TINY}},
         {"-o", "-rom2000"},
         0,
         "  Mapped 8192           -> $2000..$2013 (20 bytes)\n"
         "Wrote '-o' ($2000..$2013, 22 bytes total)\n",
         "",
         concat({{0x00, 0x20}, TINY}),
         "-o"},
        {"OnlyTheFinalComponentIsSearched",
         {{"a000/rom2000.bin", TINY}},
         {"out.prg", "./a000/./rom2000.bin/."},
         1,
         "",
         "Error reading './a000/./rom2000.bin/.': Not a directory (os error 20)\n",
         std::nullopt},
        {"BackslashSeparatesButTheWholeArgumentIsRead",
         {{"sub\\rom6000.bin", TINY}},
         {"out.prg", "sub\\rom6000.bin"},
         0,
         "  Mapped 24576          -> $6000..$6013 (20 bytes)\n"
         "Wrote 'out.prg' ($6000..$6013, 22 bytes total)\n",
         "",
         concat({{0x00, 0x60}, TINY})},

        // Failures before writing: nothing on standard output, the output left as it was.
        {"NoAddressWord",
         {{"out.prg", OLD_OUTPUT}, {"basic.bin", TINY}, {"rom2000.bin", TINY}},
         {"out.prg", "rom2000.bin", "basic.bin"},
         1,
         "",
         "Error: could not infer load address (0400/2000/4000/6000/A000) from 'basic.bin'\n",
         OLD_OUTPUT},
        {"DirectoryNamesAreNotSearched",
         {{"rom2000/basic.bin", TINY}},
         {"out.prg", "rom2000/basic.bin"},
         1,
         "",
         "Error: could not infer load address (0400/2000/4000/6000/A000) from 'basic.bin'\n",
         std::nullopt},
        {"EmptyArgument",
         {},
         {"out.prg", ""},
         1,
         "",
         "Error: could not infer load address (0400/2000/4000/6000/A000) from ''\n",
         std::nullopt},
        {"MissingFileWithoutWordIsAnInferenceError",
         {},
         {"out.prg", "nothing.bin"},
         1,
         "",
         "Error: could not infer load address (0400/2000/4000/6000/A000) from 'nothing.bin'\n",
         std::nullopt},
        {"MissingRomStopsAtTheFirst",
         {{"out.prg", OLD_OUTPUT}, {"rom2000.bin", TINY}},
         {"out.prg", "rom2000.bin", "./gone/missing4000.bin", "no_word_after.bin"},
         1,
         "",
         "Error reading './gone/missing4000.bin': No such file or directory (os error 2)\n",
         OLD_OUTPUT},
        {"RomIsADirectory",
         {{"dir2000/inside", TINY}},
         {"out.prg", "dir2000"},
         1,
         "",
         "Error reading 'dir2000': " + is_a_directory + "\n",
         std::nullopt},
        {"PastTheTop",
         {{"out.prg", OLD_OUTPUT}, {"rom_a000.bin", pattern(24577, 1)}},
         {"out.prg", "rom_a000.bin"},
         1,
         "",
         TOO_LARGE,
         OLD_OUTPUT},
        {"PastTheTopAfterSorting",
         {{"low0400", TINY}, {"huge6000", pattern(0xA001, 1)}},
         {"out.prg", "huge6000", "low0400"},
         1,
         "",
         TOO_LARGE,
         std::nullopt},

        // Failures while writing: the report lines are out, no summary follows.
        {"OutputInAMissingDirectory",
         {{"rom2000.bin", TINY}},
         {"nodir/out.prg", "rom2000.bin"},
         1,
         "  Mapped 8192           -> $2000..$2013 (20 bytes)\n",
         "Error writing 'nodir/out.prg': No such file or directory (os error 2)\n",
         std::nullopt,
         "nodir/out.prg"},
        {"OutputIsADirectory",
         {{"rom2000.bin", TINY}, {"outdir/keep", {}}},
         {"outdir", "rom2000.bin"},
         1,
         "  Mapped 8192           -> $2000..$2013 (20 bytes)\n",
         "Error writing 'outdir': " + is_a_directory + "\n",
         std::nullopt,
         "outdir/out.prg"},
    };
}

// The row name becomes the test name, as in Cases/Cli.Run/TwoAdjacent. GoogleTest accepts only
// unique names of ASCII letters, digits and underscores here, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, Cli, ::testing::ValuesIn(cli_cases()),
                         [](const ::testing::TestParamInfo<CliCase>& param_info) { return param_info.param.name; });

// /dev/full can be opened, but writes to it fail for lack of space, so the error has to be picked
// up after the open has succeeded.
TEST(CliWrite, FullDeviceIsAWriteError) {
    ScratchDir dir;
    tolvane::testing::write_file(dir / "rom2000.bin", TINY);
    const RunResult result = run_in(dir, {"/dev/full", "rom2000.bin"});
    EXPECT_EQ(result.status, 1);
    // The mapping line is printed before the write starts; the absent summary shows that it waits
    // for the write to succeed.
    EXPECT_EQ(result.out, "  Mapped 8192           -> $2000..$2013 (20 bytes)\n");
    EXPECT_EQ(result.err, "Error writing '/dev/full': No space left on device (os error 28)\n");
}

TEST(CliConsole, StandardOutputFull) {
    ScratchDir dir;
    tolvane::testing::write_file(dir / "rom2000.bin", TINY);
    RunOptions options;
    options.stdout_path = "/dev/full";
    const RunResult result = run_in(dir, {"out.prg", "rom2000.bin"}, options);
    // Status 101 separates a failed console write from the ordinary errors, which exit with 1.
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "failed printing to stdout: No space left on device (os error 28)\n");
    // The first report line failed, so the output was never created.
    EXPECT_FALSE(fs::exists(dir / "out.prg"));
}

// With standard error unusable, no message can be read back and the status is what gets checked.
// The two runs cover the usage text and a read error; each exits with 1 when its text can be
// printed.
TEST(CliConsole, StandardErrorFull) {
    ScratchDir dir;
    RunOptions options;
    options.stderr_path = "/dev/full";
    EXPECT_EQ(run_in(dir, {}, options).status, 101);
    EXPECT_EQ(run_in(dir, {"out.prg", "missing2000.bin"}, options).status, 101);
}

TEST(CliArguments, NotUtf8IsAFatalReportBeforeTheUsageCheck) {
    ScratchDir dir;
    tolvane::testing::write_file(dir / "rom2000.bin", TINY);
    // 0xFF never occurs in UTF-8, and 0xC3 must be followed by a byte in 0x80..0xBF, which 0x28 is
    // not. The first command line has too few arguments as well, so getting 101 instead of the
    // usage text proves the order of the two checks. The last literal is split because the hex
    // escape would otherwise swallow the digits of 4000.
    const std::vector<std::vector<std::string>> command_lines{
        {"bad\xFF"},
        {"out\xFF.prg", "rom2000.bin"},
        {"out.prg", "rom2000.bin", "rom\xC3\x28" "4000.bin"},
    };
    for (const std::vector<std::string>& arguments : command_lines) {
        const RunResult result = run_in(dir, arguments);
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        // The doubled backslash looks for the four characters \xFF in the message: the bad byte is
        // expected in escaped form, not raw.
        EXPECT_THAT(result.err, ::testing::AnyOf(::testing::HasSubstr("\\xFF"), ::testing::HasSubstr("\\xC3")));
        EXPECT_THAT(result.err, ::testing::Not(::testing::HasSubstr("Usage")));
        // Directory iteration has no fixed order, so looking at the first entry is conclusive only
        // together with the count of one below. Between them they show that no output file
        // appeared under any name.
        EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "rom2000.bin");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(CliArguments, ProgramNameCounts) {
    ScratchDir dir;
    tolvane::testing::write_file(dir / "rom2000.bin", TINY);
    // The usage text names the program whatever the executable is called...
    fs::create_symlink(CINDREL_EXE, dir / "combine-roms");
    RunOptions options;
    options.working_directory = dir.path();
    const RunResult renamed = tolvane::testing::run((dir / "combine-roms").string(), {"out.prg"}, options);
    EXPECT_EQ(renamed.status, 1);
    EXPECT_EQ(renamed.err, USAGE);
    // ...and a name that is not UTF-8 text is refused like any other argument.
    fs::create_symlink(CINDREL_EXE, dir / "cindrel\xFE");
    // These arguments alone would make a successful run, which leaves the program name as the
    // cause of status 101.
    const RunResult bad = tolvane::testing::run((dir / "cindrel\xFE").string(), {"out.prg", "rom2000.bin"}, options);
    EXPECT_EQ(bad.status, 101);
    EXPECT_EQ(bad.out, "");
    EXPECT_THAT(bad.err, ::testing::HasSubstr("\\xFE"));
    EXPECT_FALSE(fs::exists(dir / "out.prg"));
}

TEST(CliArguments, NonAsciiPathsAreEchoedAsTyped) {
    ScratchDir dir;
    // 0xC3 0xB6 encodes a single letter outside ASCII; the word a000 after it must still be found
    // and give $A000.
    const std::string rom = "r\xC3\xB6m_a000.bin";
    const std::string output = "\xC3\xBC" "t.prg";
    tolvane::testing::write_file(dir / rom, TINY);
    const RunResult result = run_in(dir, {output, rom});
    EXPECT_EQ(result.status, 0);
    // The output name must come back byte for byte between the quotes, not escaped as invalid
    // bytes are.
    EXPECT_EQ(result.out,
              "  Mapped 40960          -> $A000..$A013 (20 bytes)\n"
              "Wrote '" + output + "' ($A000..$A013, 22 bytes total)\n");
    EXPECT_EQ(tolvane::testing::read_file(dir / output), concat({{0x00, 0xA0}, TINY}));
}

}  // namespace
