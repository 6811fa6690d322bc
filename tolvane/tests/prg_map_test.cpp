// tolvane map: the runs of a load file's image, its refusals, and the round trip through cindrel.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "prg_map.hpp"
#include "process_runner.hpp"

namespace {

using namespace tolvane::tool;
using tolvane::testing::run;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;

// Puts the load address before the image, low byte first: prg(0x1000, {7}) gives the bytes 00 10
// 07. The image comes by value, so the caller's vector is not changed.
std::vector<std::uint8_t> prg(std::uint16_t load, std::vector<std::uint8_t> image) {
    image.insert(image.begin(), {static_cast<std::uint8_t>(load & 0xFF), static_cast<std::uint8_t>(load >> 8)});
    return image;
}

// A run's first and last are both inclusive, so a single byte has first equal to last.
TEST(PrgMap, RunsEndAtGapsOfTheGivenLength) {
    struct Case {
        std::vector<std::uint8_t> image;
        std::uint32_t gap;
        std::vector<ByteRun> runs;  // relative to a load address of $1000
    };
    // The fourth and fifth cases share an image. With gap 1 the lone zero at offset 4 ends a run,
    // giving 2..3 and 5..5; with gap 2 it is too short to split, and one run 2..5 spans it.
    // Leading zero bytes belong to no run either.
    const std::vector<Case> cases = {
        {{}, 16, {}},
        {{0, 0, 0}, 1, {}},
        {{7}, 1, {{0, 0}}},
        {{0, 0, 1, 2, 0, 3, 0, 0}, 1, {{2, 3}, {5, 5}}},
        {{0, 0, 1, 2, 0, 3, 0, 0}, 2, {{2, 5}}},
        {{1, 0, 0, 1}, 2, {{0, 0}, {3, 3}}},  // a gap of exactly `gap` zero bytes splits
        {{1, 0, 0, 1}, 3, {{0, 3}}},          // one byte shorter does not
        {{5, 5, 0, 0, 0, 0}, 3, {{0, 1}}},    // trailing zero bytes are not part of a run
    };
    for (const Case& c : cases) {
        const auto result = map_prg(prg(0x1000, c.image), c.gap);
        // A refusal would come back as the variant's string, and std::get would then throw and
        // fail the test.
        const auto& map = std::get<PrgMap>(result);
        EXPECT_EQ(map.load_address, 0x1000);
        EXPECT_EQ(map.image_bytes, c.image.size());
        std::vector<ByteRun> expected;
        // Moves the offsets to absolute addresses, as the map reports them: 2..3 becomes
        // $1002..$1003.
        for (const ByteRun& r : c.runs) expected.push_back({0x1000 + r.first, 0x1000 + r.last});
        EXPECT_EQ(map.runs, expected) << "gap " << c.gap << ", " << c.image.size() << " bytes";
    }
}

TEST(PrgMap, AnImageMayFillMemoryUpToFFFFButNotPastIt) {
    // The largest image that fits: 0x10000 bytes from address 0 end at 0x0000 + 0x10000 - 1 =
    // 0xFFFF. The fill byte is not zero, so the whole image has to be one run.
    const auto full = map_prg(prg(0x0000, std::vector<std::uint8_t>(0x10000, 0xEA)), 16);
    EXPECT_EQ(std::get<PrgMap>(full).runs, (std::vector<ByteRun>{{0x0000, 0xFFFF}}));
    // The same limit from a higher start: 0xA000 + 0x6000 is 0x10000, so the last byte is at
    // 0xFFFF.
    const auto top = map_prg(prg(0xA000, std::vector<std::uint8_t>(0x6000, 1)), 16);
    EXPECT_EQ(std::get<PrgMap>(top).runs, (std::vector<ByteRun>{{0xA000, 0xFFFF}}));

    struct Case {
        std::vector<std::uint8_t> file;
        std::string problem;
    };
    // Both overlong images pass the limit by a single byte: 0x6001 bytes (24577) at $A000, and two
    // bytes at $FFFF, would put their last byte at 0x10000. The one-byte file also checks the
    // singular "byte".
    const std::vector<Case> cases = {
        {{}, "it is 0 bytes long, shorter than the 2-byte load address"},
        {{0x00}, "it is 1 byte long, shorter than the 2-byte load address"},
        {prg(0xA000, std::vector<std::uint8_t>(0x6001)), "its 24577-byte image loaded at $A000 runs past $FFFF"},
        {prg(0xFFFF, {1, 2}), "its 2-byte image loaded at $FFFF runs past $FFFF"},
    };
    // The variant must hold its string here; a map in its place makes std::get throw.
    for (const Case& c : cases) EXPECT_EQ(std::get<std::string>(map_prg(c.file, 16)), c.problem);
}

TEST(PrgMap, ReportNamesTheAddressesTheSizeAndEachRun) {
    // The zeros at offsets 3 to 5 are exactly the gap of 3, so the report has two runs, 1..2 and
    // 6..6. The zero at offset 0 keeps the first run from starting at the load address.
    const auto map = std::get<PrgMap>(map_prg(prg(0x2000, {0, 1, 2, 0, 0, 0, 9}), 3));
    // The gap is given again because the heading of the runs names it. The size is counted without
    // and with the two address bytes, 7 and 9.
    EXPECT_EQ(map_report(map, 3), (std::vector<std::string>{
                                      "Load address: $2000 (8192)",
                                      "Last address: $2006 (8198)",
                                      "Size:         7 bytes (9 with the load address)",
                                      "Runs of non-zero bytes (split at 3 or more zero bytes in a row):",
                                      "  $2001..$2002       2 bytes",
                                      "  $2006..$2006        1 byte",
                                  }));
    // With no bytes there is no last address to compute, so the report has words of its own for
    // it. A gap of 1 changes the heading too, to "every zero byte".
    const auto empty = std::get<PrgMap>(map_prg(prg(0x0400, {}), 1));
    EXPECT_EQ(map_report(empty, 1), (std::vector<std::string>{
                                        "Load address: $0400 (1024)",
                                        "Last address: none, the image is empty",
                                        "Size:         0 bytes (2 with the load address)",
                                        "Runs of non-zero bytes (split at every zero byte):",
                                        "  none",
                                    }));
}

TEST(PrgMapProgram, ShowsWhereEachRomThatCindrelPlacedLanded) {
    const ScratchDir dir;
    // ROMs without zero bytes, so that each lands as exactly one run.
    write_file(dir / "kernal_0400.bin", std::vector<std::uint8_t>(0x100, 0x4C));
    // The digits in each file name are where cindrel places the ROM, as the map below shows: $2000
    // here and $0400 for the file above.
    write_file(dir / "basic2000.bin", std::vector<std::uint8_t>(0x2000, 0xA9));
    // 0x6000 bytes from $A000 reach exactly to $FFFF, the end of memory.
    write_file(dir / "cart_a000.bin", std::vector<std::uint8_t>(0x6000, 0x60));
    const std::string out = (dir / "all.prg").string();
    // The ROMs are passed from the highest address to the lowest, so the result can't depend on
    // the order of the arguments.
    const auto combined = run(CINDREL_EXE, {out, (dir / "cart_a000.bin").string(), (dir / "basic2000.bin").string(),
                                            (dir / "kernal_0400.bin").string()});
    ASSERT_EQ(combined.status, 0) << combined.err;

    const auto mapped = run(TOLVANE_EXE, {"map", out});
    EXPECT_EQ(mapped.status, 0);
    EXPECT_EQ(mapped.err, "");
    // The image spans $0400 to $FFFF, 0x10000 - 0x400 = 64512 bytes. The spaces between the ROMs
    // show as zero bytes and are far longer than 16, the gap that applies when none is given, so
    // each ROM stays a run of its own.
    EXPECT_EQ(mapped.out,
              "Load address: $0400 (1024)\n"
              "Last address: $FFFF (65535)\n"
              "Size:         64512 bytes (64514 with the load address)\n"
              "Runs of non-zero bytes (split at 16 or more zero bytes in a row):\n"
              "  $0400..$04FF     256 bytes\n"
              "  $2000..$3FFF    8192 bytes\n"
              "  $A000..$FFFF   24576 bytes\n");
}

TEST(PrgMapProgram, RefusesFilesThatAreNoLoadFile) {
    const ScratchDir dir;
    write_file(dir / "short.prg", std::vector<std::uint8_t>{0x00});
    // One byte too many: 65539, where a full image with its address has 65536 + 2 = 65538.
    write_file(dir / "long.prg", std::vector<std::uint8_t>(0x10003, 1));
    struct Case {
        std::string path;
        int status;
        std::string err;
    };
    // Status 2 is for a file that was read but is no load file, 101 for a path that can't be read
    // at all, which includes a folder.
    const std::vector<Case> cases = {
        {(dir / "short.prg").string(), 2,
         "Not a valid .prg file '" + (dir / "short.prg").string() +
             "': it is 1 byte long, shorter than the 2-byte load address\n"},
        {(dir / "long.prg").string(), 2,
         "Not a valid .prg file '" + (dir / "long.prg").string() +
             "': it is 65539 bytes long, more than the 65538 of a full 64 KB image and its load address\n"},
        {(dir / "missing.prg").string(), 101,
         "Failed to read '" + (dir / "missing.prg").string() + "': No such file or directory (os error 2)\n"},
        {dir.path().string(), 101, "Failed to read '" + dir.path().string() + "': Is a directory (os error 21)\n"},
    };
    for (const Case& c : cases) {
        const auto result = run(TOLVANE_EXE, {"map", c.path});
        EXPECT_EQ(result.status, c.status) << c.path;
        EXPECT_EQ(result.err, "tolvane: " + c.err);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
