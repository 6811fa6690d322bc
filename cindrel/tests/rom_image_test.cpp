/*
 * Calls the ROM functions directly, without starting a process, in the order in which data moves:
 * an argument becomes a match name and a load address, a file becomes a segment, and segments
 * become one memory image with report lines. Two tables drive parameterised tests; the other tests
 * are single ones, some looping over local cases. Two helpers make results comparable:
 * failure_message() turns an exception into text and status, and build() gathers the lines that
 * build_memory_image() hands to its callback.
 */
#include "rom_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure.hpp"
#include "process_runner.hpp"

namespace cindrel {
namespace {

using Bytes = tolvane::Bytes;

// --- match name and address inference -------------------------------------------------------

struct InferenceCase {
    std::string argument;
    std::string match_name;
    std::optional<std::uint16_t> address;
};

// Quotes keep an empty argument visible in failure output.
void PrintTo(const InferenceCase& c, std::ostream* os) { *os << '"' << c.argument << '"'; }

class Inference : public ::testing::TestWithParam<InferenceCase> {};

TEST_P(Inference, MatchNameAndAddress) {
    const InferenceCase& c = GetParam();
    EXPECT_EQ(match_name(c.argument), c.match_name);
    // Feeds the computed name on, not the expected one, so both functions are tested as a chain.
    EXPECT_EQ(infer_load_address(match_name(c.argument)), c.address);
}

// Worked cases: rom04000.bin holds 0400 at offset 3 and 4000 at offset 4, and 0400 wins because it
// comes first in the table. C:rom2000.bin loses its drive prefix, while 1:rom2000.bin keeps its
// start because a digit is no drive letter. rom2000/.. has no final component, so the whole
// argument is searched and yields 0x2000. Some literals are split after a hex escape because the
// escape would absorb a following hex digit. The cases are numbered by GoogleTest, so inserting
// one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Names, Inference,
    ::testing::Values(
        // One case per table entry.
        InferenceCase{"kernal0400.bin", "kernal0400.bin", 0x0400}, InferenceCase{"basic2000.bin", "basic2000.bin", 0x2000},
        InferenceCase{"x4000", "x4000", 0x4000}, InferenceCase{"6000", "6000", 0x6000},
        InferenceCase{"rom_A000.bin", "rom_A000.bin", 0xA000},
        // Case: only ASCII letters are folded, so a000 matches.
        InferenceCase{"rom_a000.bin", "rom_a000.bin", 0xA000}, InferenceCase{"ROM_A000.BIN", "ROM_A000.BIN", 0xA000},
        // Precedence is table order, not position in the name.
        InferenceCase{"rom_a000_2000.bin", "rom_a000_2000.bin", 0x2000},
        InferenceCase{"6000_4000_2000_0400", "6000_4000_2000_0400", 0x0400},
        InferenceCase{"rom04000.bin", "rom04000.bin", 0x0400}, InferenceCase{"ROM04000.BIN", "ROM04000.BIN", 0x0400},
        InferenceCase{"20000.bin", "20000.bin", 0x2000}, InferenceCase{"a6000", "a6000", 0x6000},
        // No word, or only near misses.
        InferenceCase{"basic.bin", "basic.bin", std::nullopt}, InferenceCase{"rom200.bin", "rom200.bin", std::nullopt},
        InferenceCase{"2_000", "2_000", std::nullopt}, InferenceCase{"B000", "B000", std::nullopt},
        // Non-ASCII bytes are left alone: a fullwidth or accented letter is no "A".
        InferenceCase{"\xC3\xA0" "000.bin", "\xC3\xA0" "000.bin", std::nullopt},
        InferenceCase{"\xC3\xA9t\xC3\xA9" "A000", "\xC3\xA9t\xC3\xA9" "A000", 0xA000},
        // Only the final component is searched.
        InferenceCase{"rom2000/basic.bin", "basic.bin", std::nullopt},
        InferenceCase{"roms/basic2000.bin", "basic2000.bin", 0x2000},
        InferenceCase{"/abs/a000/rom_6000", "rom_6000", 0x6000},
        InferenceCase{"dir\\rom2000.bin", "rom2000.bin", 0x2000},
        InferenceCase{"rom2000\\basic.bin", "basic.bin", std::nullopt},
        InferenceCase{"a/b\\c/rom4000", "rom4000", 0x4000},
        // Drive prefix and root.
        InferenceCase{"C:rom2000.bin", "rom2000.bin", 0x2000}, InferenceCase{"c:\\roms\\A000.bin", "A000.bin", 0xA000},
        InferenceCase{"1:rom2000.bin", "1:rom2000.bin", 0x2000}, InferenceCase{"/rom2000.bin", "rom2000.bin", 0x2000},
        // Trailing separators and "." components are skipped.
        InferenceCase{"roms/rom2000.bin/", "rom2000.bin", 0x2000},
        InferenceCase{"roms/rom2000.bin//\\", "rom2000.bin", 0x2000},
        InferenceCase{"rom2000/basic.bin/.", "basic.bin", std::nullopt},
        InferenceCase{"roms/rom2000.bin/././/", "rom2000.bin", 0x2000},
        InferenceCase{"./rom2000.bin", "rom2000.bin", 0x2000},
        InferenceCase{"a/./rom4000", "rom4000", 0x4000},
        InferenceCase{"...2000", "...2000", 0x2000},
        // No final component: the whole argument is the match name.
        InferenceCase{"", "", std::nullopt}, InferenceCase{"rom2000/..", "rom2000/..", 0x2000},
        InferenceCase{"rom2000/../", "rom2000/../", 0x2000}, InferenceCase{"rom2000/../.", "rom2000/../.", 0x2000},
        InferenceCase{"..", "..", std::nullopt}, InferenceCase{".", ".", std::nullopt},
        InferenceCase{"/", "/", std::nullopt}, InferenceCase{"\\\\", "\\\\", std::nullopt},
        InferenceCase{"C:", "C:", std::nullopt}, InferenceCase{"C:\\", "C:\\", std::nullopt},
        InferenceCase{"C:.", "C:.", std::nullopt}));

// Network shares and device prefixes follow the system's own path rules: on Windows each is a
// root, which belongs to no component; elsewhere only the separators count.
TEST(MatchName, ShareAndDevicePrefixesFollowTheSystem) {
    struct Case {
        std::string argument;
        std::string on_windows;
        std::string elsewhere;
    };
    // Backslashes are doubled in the source: the second argument is \\server\share. On Windows
    // that is all root, so no component is left and the whole argument is returned; elsewhere the
    // last separator leaves share. For \\?\C: the part after the last separator is kept whole
    // elsewhere, although it looks like a drive prefix.
    const std::vector<Case> cases = {
        {"\\\\server\\share\\rom2000.bin", "rom2000.bin", "rom2000.bin"},
        {"\\\\server\\share", "\\\\server\\share", "share"},
        {"\\\\server\\share\\", "\\\\server\\share\\", "share"},
        {"//server/rom2000", "//server/rom2000", "rom2000"},
        {"\\\\?\\C:\\roms\\A000.bin", "A000.bin", "A000.bin"},
        {"\\\\?\\C:", "\\\\?\\C:", "C:"},
        {"\\\\?\\UNC\\server\\share\\x4000", "x4000", "x4000"},
        {"\\\\.\\COM1", "\\\\.\\COM1", "COM1"},
    };
    for (const Case& c : cases) {
#if defined(_WIN32)
        EXPECT_EQ(match_name(c.argument), c.on_windows) << c.argument;
#else
        EXPECT_EQ(match_name(c.argument), c.elsewhere) << c.argument;
#endif
    }
}

TEST(LoadAddressTable, OrderIsThePrecedence) {
    // A separate copy of the table, because its order decides results: with 4000 ahead of 0400,
    // rom04000.bin would load at $4000.
    const std::vector<std::pair<std::string_view, std::uint16_t>> expected{
        {"0400", 0x0400}, {"2000", 0x2000}, {"4000", 0x4000}, {"6000", 0x6000}, {"A000", 0xA000}};
    ASSERT_EQ(LOAD_ADDRESS_TABLE.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(LOAD_ADDRESS_TABLE[i].word, expected[i].first);
        EXPECT_EQ(LOAD_ADDRESS_TABLE[i].load_address, expected[i].second);
    }
}

// --- loading one segment -------------------------------------------------------------------

std::string failure_message(const std::string& argument, int* status) {
    try {
        load_rom_segment(argument);
    } catch (const tolvane::Failure& failure) {
        *status = failure.status();
        return failure.what();
    }
    // Reached when loading succeeds: the status keeps the caller's value, and this text equals
    // none of the expected messages, so the comparison fails.
    return "(no failure)";
}

TEST(LoadRomSegment, PlacesAndReads) {
    tolvane::testing::ScratchDir dir;
    // The directory name holds a table word too, yet the address expected below is the one in the
    // file name.
    std::filesystem::create_directory(dir / "a000");
    // Holds a zero and a 255, so reading that stops at a zero byte or alters high values shows up.
    const Bytes data{1, 2, 3, 0, 255};
    tolvane::testing::write_file(dir / "a000" / "basic_2000.rom", data);
    const RomSegment segment = load_rom_segment((dir / "a000" / "basic_2000.rom").string());
    EXPECT_EQ(segment.load_address, 0x2000);
    EXPECT_EQ(segment.data, data);

    // An empty file is a valid segment: it keeps its address, which can still widen the image, and
    // has no data.
    tolvane::testing::write_file(dir / "empty_6000", Bytes{});
    const RomSegment empty = load_rom_segment((dir / "empty_6000").string());
    EXPECT_EQ(empty.load_address, 0x6000);
    EXPECT_TRUE(empty.data.empty());
}

TEST(LoadRomSegment, FailureMessages) {
    tolvane::testing::ScratchDir dir;
    std::filesystem::create_directory(dir / "dir2000");
    tolvane::testing::write_file(dir / "rom2000", Bytes{1});
    const std::string root = dir.path().string();
    struct Case {
        std::string argument;
        std::string message;
    };
    // Inference failures quote only the match name and need no file, as the name is examined
    // before the file is read; read failures quote the argument as given. So missing.bin fails on
    // its name and missing2000.bin on the file. Basic.bin keeps its capital letter in the message,
    // since folding serves matching only. Adding /. to a plain file passes the name check, then
    // fails with 'Not a directory'.
    const std::vector<Case> cases{
        {"", "Error: could not infer load address (0400/2000/4000/6000/A000) from ''"},
        {"rom2000/Basic.bin", "Error: could not infer load address (0400/2000/4000/6000/A000) from 'Basic.bin'"},
        {root + "/missing.bin",
         "Error: could not infer load address (0400/2000/4000/6000/A000) from 'missing.bin'"},
        {root + "/missing2000.bin", "Error reading '" + root + "/missing2000.bin': No such file or directory (os error 2)"},
        {root + "/dir2000", "Error reading '" + root + "/dir2000': Is a directory (os error 21)"},
        {root + "/dir2000/", "Error reading '" + root + "/dir2000/': Is a directory (os error 21)"},
        {root + "/rom2000/.", "Error reading '" + root + "/rom2000/.': Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        int status = -1;
        EXPECT_EQ(failure_message(c.argument, &status), c.message) << c.argument;
        EXPECT_EQ(status, 1) << c.argument;
    }
}

// --- image assembly ------------------------------------------------------------------------

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// Bytes whose values tell their offset apart (so a misplaced copy shows).
Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes data(size);
    // The step of 7 is odd, so 256 bytes in a row all have different values and small shifts are
    // detected. With seed 9 the bytes begin 9, 16, 23 and wrap at index 36, where 261 becomes 5.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

struct Region {
    std::uint64_t address;
    Bytes bytes;
};

struct AssemblyCase {
    std::string name;
    std::vector<RomSegment> segments;  // command-line order
    std::uint16_t start;
    // One past the last byte. A full image ends at 0x10000, which 16 bits cannot hold, hence a
    // wider type than for start.
    std::uint64_t end;
    std::vector<Region> expected;  // checked in order: later regions override earlier ones
    std::vector<std::string> report;
};

// Appends to the caller's vector, so pass a fresh one for each image. Lines are added as the
// callback runs, which lets a caller see what was reported before an exception.
MemoryImage build(const std::vector<RomSegment>& segments, std::vector<std::string>* report) {
    return build_memory_image(segments, [report](const std::string& line) { report->push_back(line); });
}

void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

class Assembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(Assembly, ImageAndReport) {
    const AssemblyCase& c = GetParam();
    std::vector<std::string> report;
    const MemoryImage image = build(c.segments, &report);
    EXPECT_EQ(image.start, c.start);
    EXPECT_EQ(image.end, c.end);
    // Must hold before the copies below: expected gets the size of the image, and a shorter one
    // would let std::copy run past its end.
    ASSERT_EQ(image.bytes.size(), c.end - c.start);
    // Starting from zeros means that bytes covered by no region are checked too, as gaps.
    Bytes expected(image.bytes.size(), 0x00);
    for (const Region& region : c.expected) {
        std::copy(region.bytes.begin(), region.bytes.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(region.address - c.start));
    }
    EXPECT_EQ(image.bytes, expected);
    EXPECT_EQ(report, c.report);
}

std::vector<AssemblyCase> assembly_cases() {
    const Bytes a = pattern(16384, 3);
    const Bytes b = pattern(8192, 100);
    const Bytes c = pattern(300, 9);
    const Bytes d = pattern(200, 77);
    // The end is the largest address a segment reaches: 0x5000 bytes at $2000 reach $7000, beyond
    // the 300 bytes at $4000 that stop at $412C, though that segment comes last. Empty segments
    // count towards the span by address alone, so empty ones at $0400 and $2000 give 7168 zero
    // bytes. At the upper limit, 24576 bytes at $A000 end at exactly 0x10000, which is accepted.
    return {
        {"TwoAdjacent",
         {{0x2000, filled(8192, 0x11)}, {0x4000, filled(8192, 0x22)}},
         0x2000,
         0x6000,
         {{0x2000, filled(8192, 0x11)}, {0x4000, filled(8192, 0x22)}},
         {"  Mapped 8192           -> $2000..$3FFF (8192 bytes)",
          "  Mapped 16384          -> $4000..$5FFF (8192 bytes)"}},
        {"SortedByAddress",
         {{0xA000, c}, {0x0400, d}, {0x2000, b}},
         0x0400,
         0xA000 + 300,
         {{0x0400, d}, {0x2000, b}, {0xA000, c}},
         {"  Mapped 1024           -> $0400..$04C7 (200 bytes)",
          "  Mapped 8192           -> $2000..$3FFF (8192 bytes)",
          "  Mapped 40960          -> $A000..$A12B (300 bytes)"}},
        {"HigherOverwritesTailOfLower",
         {{0x4000, b}, {0x2000, a}},
         0x2000,
         0x6000,
         {{0x2000, a}, {0x4000, b}},
         {"  Mapped 8192           -> $2000..$5FFF (16384 bytes)",
          "  Mapped 16384          -> $4000..$5FFF (8192 bytes)"}},
        {"EndIsTheLargestReachNotTheLastSegment",
         {{0x2000, pattern(0x5000, 1)}, {0x4000, c}},
         0x2000,
         0x7000,
         {{0x2000, pattern(0x5000, 1)}, {0x4000, c}},
         {"  Mapped 8192           -> $2000..$6FFF (20480 bytes)",
          "  Mapped 16384          -> $4000..$412B (300 bytes)"}},
        {"EqualAddressesLaterWins",
         {{0x2000, c}, {0x2000, d}},
         0x2000,
         0x2000 + 300,
         {{0x2000, c}, {0x2000, d}},
         {"  Mapped 8192           -> $2000..$212B (300 bytes)",
          "  Mapped 8192           -> $2000..$20C7 (200 bytes)"}},
        {"EqualAddressesKeepCommandLineOrder",
         {{0x6000, c}, {0x2000, filled(10, 1)}, {0x2000, filled(5, 2)}, {0x2000, filled(3, 3)}},
         0x2000,
         0x6000 + 300,
         {{0x2000, filled(10, 1)}, {0x2000, filled(5, 2)}, {0x2000, filled(3, 3)}, {0x6000, c}},
         {"  Mapped 8192           -> $2000..$2009 (10 bytes)",
          "  Mapped 8192           -> $2000..$2004 (5 bytes)",
          "  Mapped 8192           -> $2000..$2002 (3 bytes)",
          "  Mapped 24576          -> $6000..$612B (300 bytes)"}},
        {"GapsStayZero",
         {{0x0400, filled(4, 0xFF)}, {0xA000, filled(4, 0xEE)}},
         0x0400,
         0xA004,
         {{0x0400, filled(4, 0xFF)}, {0xA000, filled(4, 0xEE)}},
         {"  Mapped 1024           -> $0400..$0403 (4 bytes)",
          "  Mapped 40960          -> $A000..$A003 (4 bytes)"}},
        {"EmptySegmentsStillCount",
         {{0x2000, {}}, {0x0400, {}}},
         0x0400,
         0x2000,
         {},
         {"  Mapped 1024           -> $0400..$03FF (0 bytes)",
          "  Mapped 8192           -> $2000..$1FFF (0 bytes)"}},
        {"EmptyLowestSegmentSetsStart",
         {{0x4000, c}, {0x2000, {}}},
         0x2000,
         0x4000 + 300,
         {{0x4000, c}},
         {"  Mapped 8192           -> $2000..$1FFF (0 bytes)",
          "  Mapped 16384          -> $4000..$412B (300 bytes)"}},
        {"SingleEmptySegment", {{0x2000, {}}}, 0x2000, 0x2000, {}, {"  Mapped 8192           -> $2000..$1FFF (0 bytes)"}},
        {"ExactlyFillsMemory",
         {{0xA000, pattern(24576, 5)}},
         0xA000,
         0x10000,
         {{0xA000, pattern(24576, 5)}},
         {"  Mapped 40960          -> $A000..$FFFF (24576 bytes)"}},
        {"FromLowestToTop",
         {{0x0400, pattern(0x10000 - 0x0400, 8)}},
         0x0400,
         0x10000,
         {{0x0400, pattern(0x10000 - 0x0400, 8)}},
         {"  Mapped 1024           -> $0400..$FFFF (64512 bytes)"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Images, Assembly, ::testing::ValuesIn(assembly_cases()),
                         [](const ::testing::TestParamInfo<AssemblyCase>& param_info) { return param_info.param.name; });

TEST(AssemblyOrder, ManyEqualAddressesKeepCommandLineOrder) {
    // Enough segments that an unstable sort would reorder equal addresses.
    const std::uint16_t addresses[] = {0x6000, 0x2000, 0xA000, 0x0400, 0x4000};
    std::vector<RomSegment> segments;
    for (std::size_t i = 0; i < 100; ++i) {
        // Multiplying by 3 modulo 5 visits the list at indexes 0, 3, 1, 4, 2 and repeats, so equal
        // addresses are five segments apart and every address gets 20 segments.
        const std::uint16_t address = addresses[(i * 3) % 5];
        // Each segment is one byte shorter than the one before and has its own fill value from 1
        // to 100. At $2000 the segment for i = 2 has 98 bytes and the next, i = 7, has 93, so five
        // bytes of the earlier one stay visible. Swapping them would hide the shorter one and
        // change the image.
        segments.push_back({address, Bytes(100 - i, static_cast<std::uint8_t>(i + 1))});
    }
    std::vector<std::string> report;
    const MemoryImage image = build(segments, &report);

    std::vector<std::string> expected_report;
    Bytes expected(image.bytes.size(), 0x00);
    // Rebuilds the expected result without sorting: taking the addresses in rising order and
    // picking segments in command-line order gives what a stable sort by address gives.
    for (const int address : {0x0400, 0x2000, 0x4000, 0x6000, 0xA000}) {
        for (const RomSegment& segment : segments) {
            if (segment.load_address != address) continue;
            // mapped_line() comes from the code under test, so this checks the order of the lines;
            // their wording is pinned by the literal rows above.
            expected_report.push_back(mapped_line(segment));
            std::copy(segment.data.begin(), segment.data.end(),
                      expected.begin() + (address - image.start));
        }
    }
    EXPECT_EQ(report, expected_report);
    EXPECT_EQ(image.bytes, expected);
    EXPECT_EQ(image.start, 0x0400);
    EXPECT_EQ(image.end, 0xA000u + 96);  // first $A000 segment: i = 4, 96 bytes
}

TEST(AssemblyLimit, PastTheTopIsRefusedBeforeAnyReportLine) {
    // In the first row 0xA000 + 24577 is 0x10001, one byte too far. The fourth reaches 0x16000,
    // which in 16 bits would be 0x6000, its own start, and look empty. The fifth has 0x8000 bytes
    // at $A000 and reaches 0x12000, which would wrap to 0x2000 and seem to fit.
    const std::vector<std::vector<RomSegment>> too_large{
        {{0xA000, filled(24577, 1)}},
        {{0x2000, filled(1, 1)}, {0xA000, filled(24577, 1)}},
        {{0x0400, filled(0x10000 - 0x0400 + 1, 1)}},
        // A segment reaching past $FFFF must not wrap round to a small end.
        {{0x6000, filled(0x10000, 1)}},
        {{0xA000, filled(0x10000 - 0xA000 + 0x2000, 1)}, {0x2000, filled(8, 1)}},
    };
    for (const std::vector<RomSegment>& segments : too_large) {
        std::vector<std::string> report;
        try {
            build(segments, &report);
            // Records the missing exception without leaving the loop, so the remaining rows still
            // run.
            ADD_FAILURE() << "accepted an image past $FFFF";
        } catch (const tolvane::Failure& failure) {
            EXPECT_STREQ(failure.what(), "Error: combined image exceeds 64KB 6502 address space");
            EXPECT_EQ(failure.status(), 1);
        }
        // In the second row the lower segment fits by itself; an empty report shows that the limit
        // is checked for the whole set before the first line goes out.
        EXPECT_TRUE(report.empty());
    }
}

// Four digits are a minimum, not a limit: 0x3FF is padded to 03FF, the form needed for the end of
// an empty segment at $0400, while 0x10000 prints all five digits.
TEST(HexAddress, UpperCaseAtLeastFourDigits) {
    EXPECT_EQ(hex_address(0), "0000");
    EXPECT_EQ(hex_address(0x3FF), "03FF");
    EXPECT_EQ(hex_address(0xABCD), "ABCD");
    EXPECT_EQ(hex_address(0xFFFF), "FFFF");
    EXPECT_EQ(hex_address(0x10000), "10000");
}

}  // namespace
}  // namespace cindrel
