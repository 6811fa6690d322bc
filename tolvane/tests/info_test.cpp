// tolvane info, the warning of map on what is clearly no load file, and the conventions every
// command keeps: help and version on standard output, one-line usage errors, "tolvane: " before
// every message, file names shown escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_sink.hpp"
#include "command_line.hpp"
#include "decoders.hpp"
#include "fixtures.hpp"
#include "process_runner.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::make_pix;
using tolvane::testing::pak_bytes;
using tolvane::testing::read_file;
using tolvane::testing::RunOptions;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// Runs the built tolvane executable as a separate process and compares its exit status, standard
// output and standard error with the expected text. The scratch directory is also the working
// directory of each run, so a test writes its inputs there and passes bare file names, which the
// messages then repeat. Inputs come from small_pix, pak_bytes or literal bytes, so sizes and pixel
// counts can be worked out by hand. Failures give status 2 for a broken file, 101 for an
// unreadable one and 1 for wrong usage.
class Programs : public ::testing::Test {
protected:
    // Inside the class the plain name tolvane means this method, yet tolvane::testing::run still
    // resolves, because a name before :: is looked up only among namespaces and types.
    RunResult tolvane(const std::vector<std::string>& arguments) const {
        RunOptions options;
        options.working_directory = dir_.path();
        return tolvane::testing::run(TOLVANE_EXE, arguments, options);
    }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // GoogleTest constructs a new fixture for each test, so runs share files only within one test.
    ScratchDir dir_;
};

// A 4 x 2 picture: index 3 five times, 0 twice and 15 once.
Bytes small_pix() {
    // Row 0 is 3 3 3 15 and row 1 is 0 0 3 3. Two pixels share a byte, so the file takes 8 + 2 * 2
    // = 12 bytes, the size the reports below quote.
    return make_pix(4, 2, [](std::uint32_t x, std::uint32_t y) {
        return y == 1 && x < 2 ? 0 : x == 3 && y == 0 ? 15 : 3;
    });
}

TEST_F(Programs, InfoTellsEachFileByItsContent) {
    // Names that say nothing, or the wrong thing.
    write_file(*this / "picture.prg", small_pix());
    // Two table records and three content bytes make 8 + 2 * 24 + 3 = 59. The empty B adds a
    // record but no content, and still counts as a file.
    write_file(*this / "archive", pak_bytes({{"A", "abc"}, {"B", ""}}));
    // The load address comes first, low byte before high: 0x2000. The three bytes after it fill
    // $2000 to $2002, so the reported end is inclusive, while the size of 5 counts the address
    // bytes too.
    write_file(*this / "load.pix", Bytes{0x00, 0x20, 1, 2, 3});
    const RunResult result = tolvane({"info", "picture.prg", "archive", "load.pix"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::string counts;
    const char* colours[] = {"000000", "182436", "00E5FF", "FFFFFF", "FFB000", "6080A0", "FF3344", "00E676",
                             "001A66", "8020A0", "8A5020", "4080FF", "FF7000", "50D040", "FF9090", "FFFF40"};
    const int pixels[] = {2, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        const std::string index = std::to_string(i), count = std::to_string(pixels[i]);
        // Right-aligns the index in 5 columns and the count in 10. The subtractions are unsigned
        // and would wrap for a longer number; here indexes have at most 2 digits and counts 1.
        counts += "  " + std::string(5 - index.size(), ' ') + index + "  " + colours[i] + "  " +
                  std::string(10 - count.size(), ' ') + count + "\n";
    }
    EXPECT_EQ(result.out,
              "picture.prg: .pix picture, 4x2, 12 bytes\n"
              "  Index  Colour      Pixels\n" +
                  counts +
                  "archive: .pak archive, 2 files, 59 bytes\n"
                  "load.pix: .prg load file, loaded at $2000..$2002, 5 bytes\n");
}

TEST_F(Programs, InfoReportsTheFirstBrokenRuleAndGoesOn) {
    Bytes cut = small_pix();
    cut.pop_back();
    write_file(*this / "cut.pix", cut);
    write_file(*this / "good.pix", small_pix());
    // The explicit length is needed because the literal holds zero bytes: read as a C string it
    // would end after \x01, at 5 bytes. The header declares one record, so 8 + 24 = 32 bytes are
    // required.
    write_file(*this / "bad.pak", std::string("PACK\x01\x00\x00\x00", 8));
    write_file(*this / "one.prg", Bytes{0x00});
    write_file(*this / "photo.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10});
    write_file(*this / "image.png", std::string("\x89PNG\r\n\x1A\nrest"));
    struct Case {
        std::vector<std::string> files;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"cut.pix"},
         2,
         "Not a valid .pix file 'cut.pix': it is truncated: a 4x2 picture needs 12 bytes, the file has 11"},
        {{"bad.pak"}, 2, "Not a valid .pak file 'bad.pak': table of 1 record needs 32 bytes, the file has 8"},
        {{"one.prg"}, 2, "Not a valid .prg file 'one.prg': it is 1 byte long, shorter than the 2-byte load address"},
        {{"photo.jpg"},
         2,
         "'photo.jpg' is no .pix, .pak or .prg file: it begins with the JPEG signature, like a JPEG picture"},
        {{"image.png"},
         2,
         "'image.png' is no .pix, .pak or .prg file: it begins with the PNG signature, like a PNG picture"},
        {{"missing"}, 101, "Failed to read 'missing': No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        // The broken file between two good ones: both good ones are still reported.
        const RunResult result = tolvane({"info", "good.pix", c.files[0], "good.pix"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "tolvane: " + c.err + "\n");
        // A good picture prints 18 lines: its title, the column headings and 16 colour rows. Two
        // make 36, so the broken file may add nothing to standard output.
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2 * 18);
    }
    // A read failure outweighs a broken file.
    const RunResult both = tolvane({"info", "missing", "cut.pix"});
    // The unreadable file comes first, so a status simply overwritten by the last failure would be
    // 2 here.
    EXPECT_EQ(both.status, 101);
}

TEST_F(Programs, MapWarnsAboutWhatIsClearlyNoLoadFile) {
    write_file(*this / "plain.prg", Bytes{0x00, 0x20, 0x01});
    write_file(*this / "p.pix", small_pix());
    write_file(*this / "a.pak", pak_bytes({{"A", "abc"}}));
    write_file(*this / "i.png", std::string("\x89PNG\r\n\x1A\nrest"));
    write_file(*this / "j.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xDB, 1});
    struct Case {
        std::string file;
        std::string warning;  // empty: none
    };
    const std::vector<Case> cases = {
        {"plain.prg", ""},
        {"p.pix", "begins with \"PIX4\", like a .pix picture"},
        {"a.pak", "begins with \"PACK\", like a .pak archive"},
        {"i.png", "begins with the PNG signature, like a PNG picture"},
        {"j.jpg", "begins with the JPEG signature, like a JPEG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult result = tolvane({"map", c.file});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Load address: $", 0), 0u) << "the map is still printed";
        EXPECT_EQ(result.err,
                  c.warning.empty() ? "" : "tolvane: warning: '" + c.file + "' " + c.warning + ", not a load file\n");
    }
}

TEST_F(Programs, HelpAndVersionGoToStandardOutput) {
    // The expected text comes from usage_of, so this checks the stream, the status and the choice
    // of page, not the wording. An unknown topic after help still gives the general usage with
    // status 0.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}, {"help", "nonsense"}}) {
        const RunResult result = tolvane(words);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, tolvane::tool::usage_of("") + "\n");
        EXPECT_EQ(result.err, "");
    }
    for (const std::string command : {"view", "preview", "info", "list", "extract", "map"}) {
        SCOPED_TRACE(command);
        // The middle form has -h between a path and an unknown option: the request for help must
        // win over both the path count and --bogus.
        for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
                 {command, "--help"}, {command, "a", "-h", "--bogus"}, {"help", command}}) {
            const RunResult result = tolvane(words);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, tolvane::tool::usage_of(command) + "\n");
            EXPECT_EQ(result.err, "");
        }
    }
    const RunResult version = tolvane({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tolvane " TOLVANE_VERSION "\n");

    // Without any argument: the usage on standard error, as a failure.
    const RunResult nothing = tolvane({});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err, tolvane::tool::usage_of("") + "\n");
}

TEST_F(Programs, UsageErrorsAreOneLine) {
    const RunResult result = tolvane({"view", "only.pix"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tolvane: The view command takes 2 paths, not 1. Try 'tolvane --help'.\n");
}

TEST_F(Programs, FileNamesAreShownEscaped) {
    // The name holds a terminal's clear-screen sequence and a line break. Printed raw, it could
    // wipe the screen and split a one-line message. The doubled backslashes below stand for the
    // visible text \x1B and \n.
    const std::string hostile = "a\x1B[2J\nb.pix";
    const std::string shown = "a\\x1B[2J\\nb.pix";
    // In failures: the input that cannot be read, the output that cannot be written.
    RunResult result = tolvane({"view", hostile, "out.png"});
    EXPECT_EQ(result.err, "tolvane: Failed to read '" + shown + "': No such file or directory (os error 2)\n");
    result = tolvane({"info", hostile});
    EXPECT_EQ(result.err, "tolvane: Failed to read '" + shown + "': No such file or directory (os error 2)\n");
    result = tolvane({"map", hostile});
    EXPECT_EQ(result.err, "tolvane: Failed to read '" + shown + "': No such file or directory (os error 2)\n");
    // In reports.
    write_file(*this / hostile, small_pix());
    result = tolvane({"view", hostile, hostile + ".png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Rendered " + shown + " -> " + shown + ".png (4x2, 3 of 16 colours used, PNG 4x2)\n");
    result = tolvane({"info", hostile});
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), shown + ": .pix picture, 4x2, 12 bytes");
    write_file(*this / "x.pak", pak_bytes({{"A", "a"}}));
    result = tolvane({"extract", "x.pak", hostile + ".d"});
    EXPECT_EQ(result.out, "Extracted 1 file from x.pak into " + shown + ".d\n");
}

TEST_F(Programs, ViewTransparentMakesIndexZeroSeeThrough) {
    write_file(*this / "logo.pix", small_pix());
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        // Both passes write logo.png; the second may replace it without --force because the
        // existing file is a PNG.
        std::vector<std::string> words = {"view", "logo.pix", "logo.png", "--scale", "2"};
        if (transparent) words.push_back("--transparent");
        const RunResult result = tolvane(words);
        ASSERT_EQ(result.status, 0) << result.err;
        const quantara::Picture png = quantara::decode_png(read_file(*this / "logo.png"));
        // This must be an ASSERT: the loop below reads four bytes a pixel and would run past the
        // end of a three-byte row.
        ASSERT_EQ(png.layout(), transparent ? quantara::RGBA8 : quantara::RGB8);
        if (!transparent) continue;
        // Bottom-left 2 x 1 pixels hold index 0: at scale 2, a 4 x 2 block of the PNG's 8 x 4.
        for (std::uint32_t y = 0; y < 4; ++y) {
            const std::uint8_t* row = png.row<std::uint8_t>(y);
            for (std::uint32_t x = 0; x < 8; ++x) {
                const bool zero = y >= 2 && x < 4;
                // Alpha is the fourth byte of a pixel, so for x = 3 it is byte 15. The colour
                // bytes are not compared.
                EXPECT_EQ(row[4 * x + 3], zero ? 0 : 255) << x << "," << y;
            }
        }
    }
}

}  // namespace
