// The archive checker: the worked examples, and one broken archive per rule, each made by changing
// a valid one.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pak_reader.hpp"

namespace {

using namespace tolvane::tool;
using Bytes = std::vector<std::uint8_t>;

// Stores the value low byte first, as the archive format does: 65 becomes 41 00 in hex. at()
// throws on a position outside the data, so a wrong offset in a test fails loudly instead of
// corrupting memory.
void put_u16(Bytes& data, std::size_t at, std::uint16_t value) {
    data.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    data.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Low byte first again: 56 is stored as 38 00 00 00 in hex.
void put_u32(Bytes& data, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) data.at(at + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// Start of the record with this 0-based index, after the 8-byte header: 8 for the first, 32 for
// the second. In a record, the name takes bytes 0 to 15, the offset 16 to 19 and the size 20 to
// 23. Problem texts count records from 1.
std::size_t record_at(std::size_t index) { return 8 + 24 * index; }

// Writes `name` and its zero padding into the name field of record `index` (0-based).
void set_name(Bytes& data, std::size_t index, const std::string& name) {
    // All 16 bytes are written, so nothing of a longer old name remains. The loop goes by
    // name.size(), which lets a test place zero bytes inside the name. Anything beyond 16 bytes is
    // dropped.
    for (std::size_t i = 0; i < 16; ++i) {
        data.at(record_at(index) + i) = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
    }
}

// The 35-byte archive of one file, HI.TXT holding "abc".
const Bytes HI_TXT = {0x50, 0x41, 0x43, 0x4B, 0x01, 0x00, 0x00, 0x00,                           //
                      'H',  'I',  '.',  'T',  'X',  'T',  0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  //
                      0x20, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,                           //
                      0x61, 0x62, 0x63};

// A file count of 0 and no table: the header alone is a whole archive.
const Bytes EMPTY_ARCHIVE = {0x50, 0x41, 0x43, 0x4B, 0, 0, 0, 0};

// A.TXT holding "abc" at 56 and B.BIN holding "0123456789" at 59: 69 bytes.
Bytes two_files() {
    // The vector starts as 56 zero bytes, header and table, so the reserved field and the name
    // padding are already right. The contents must be appended after that, to land at the offsets
    // stored in the records.
    Bytes data(8 + 2 * 24, 0);
    data[0] = 'P', data[1] = 'A', data[2] = 'C', data[3] = 'K';
    put_u16(data, 4, 2);
    set_name(data, 0, "A.TXT");
    put_u32(data, record_at(0) + 16, 56);
    put_u32(data, record_at(0) + 20, 3);
    set_name(data, 1, "B.BIN");
    put_u32(data, record_at(1) + 16, 59);
    put_u32(data, record_at(1) + 20, 10);
    for (const char c : std::string("abc0123456789")) data.push_back(static_cast<std::uint8_t>(c));
    return data;
}

// Fills in the raw field and the name alike and leaves the other members alone, for checks that
// need a record but no archive. A field with more bytes than name_field holds makes at() throw.
PakRecord record_named(const std::string& field) {
    PakRecord record;
    for (std::size_t i = 0; i < field.size(); ++i) record.name_field.at(i) = static_cast<std::uint8_t>(field[i]);
    record.name = field;
    return record;
}

TEST(CheckPak, TheOneFileExampleIsValid) {
    const PakCheck check = check_pak(HI_TXT);
    EXPECT_EQ(check.problem, std::nullopt);
    EXPECT_TRUE(check.has_header);
    EXPECT_EQ(check.file_count, 1);
    ASSERT_EQ(check.records.size(), 1u);
    const PakRecord& record = check.records[0];
    EXPECT_EQ(record.index, 0u);
    EXPECT_EQ(record.name, "HI.TXT");
    // The raw field is kept with its ten padding zeros, next to the name without them.
    EXPECT_EQ(Bytes(record.name_field.begin(), record.name_field.end()),
              Bytes(HI_TXT.begin() + 8, HI_TXT.begin() + 24));
    EXPECT_EQ(record.offset, 32u);
    EXPECT_EQ(record.size, 3u);
}

TEST(CheckPak, TheEmptyArchiveAndTheTwoFileArchiveAreValid) {
    const PakCheck empty = check_pak(EMPTY_ARCHIVE);
    EXPECT_EQ(empty.problem, std::nullopt);
    EXPECT_TRUE(empty.has_header);
    EXPECT_TRUE(empty.records.empty());

    // The second offset follows from the first record: 56 + 3 = 59. The data then ends at 59 + 10
    // = 69, exactly the file's size.
    const PakCheck two = check_pak(two_files());
    EXPECT_EQ(two.problem, std::nullopt);
    ASSERT_EQ(two.records.size(), 2u);
    EXPECT_EQ(two.records[1].name, "B.BIN");
    EXPECT_EQ(two.records[1].offset, 59u);
    EXPECT_EQ(two.records[1].size, 10u);
}

// Each change breaks the valid two-file archive, and the checker must report the first rule
// broken, in its fixed order. Records are still returned next to a problem, as long as the header
// could be read, which is what lets list print rows for a broken archive.
TEST(CheckPak, NamesTheFirstBrokenRule) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;  // applied to the two-file archive
        std::string problem;
        // Records that fit whole in the file, not the count in the header: with a count of 65 and
        // 69 bytes, (69 - 8) / 24 gives 2. Cut to 40 bytes, the file has room for 1.
        std::size_t records_present = 2;
        bool has_header = true;
    };
    // Several cases fix the order of the checks: reserved before count, name before offset. In the
    // 64-bit case, 59 + 4294967295 would wrap to 58 in 32 bits and seem to fit into 69. In the
    // unsigned case, 0xC3 is 195 and sorts after 'B' (66), while as a signed char it would be
    // negative and pass. A last file of size 0 ends at 59, which leaves 10 bytes over.
    const std::vector<Case> cases = {
        {"short", [](Bytes& d) { d.resize(5); }, "file is 5 bytes, shorter than the 8-byte header", 0, false},
        {"magic", [](Bytes& d) { d[3] = 'X'; }, "magic is \"PACX\", not \"PACK\"", 0, false},
        {"magic not text", [](Bytes& d) { d[0] = 0x89; }, "magic is \"\\x89ACK\", not \"PACK\"", 0, false},
        {"reserved", [](Bytes& d) { put_u16(d, 6, 1); }, "reserved field is 1, not 0"},
        {"reserved before count", [](Bytes& d) { put_u16(d, 6, 256), put_u16(d, 4, 65); },
         "reserved field is 256, not 0"},
        {"count", [](Bytes& d) { put_u16(d, 4, 65); }, "file count 65 is above the limit of 64"},
        {"table cut short", [](Bytes& d) { put_u16(d, 4, 3); }, "table of 3 records needs 80 bytes, the file has 69"},
        {"table cut inside a record", [](Bytes& d) { d.resize(40); },
         "table of 2 records needs 56 bytes, the file has 40", 1},
        {"empty name", [](Bytes& d) { set_name(d, 0, ""); }, "record 1 (''): name is empty"},
        {"zero inside the name", [](Bytes& d) { set_name(d, 1, std::string("B\0BIN", 5)); },
         "record 2 ('B\\x00BIN'): name field has a non-zero byte after a zero byte"},
        {"zero first, then a byte", [](Bytes& d) { set_name(d, 0, std::string(15, '\0') + "Z"); },
         "record 1 ('\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00Z'): "
         "name field has a non-zero byte after a zero byte"},
        {"not UTF-8", [](Bytes& d) { set_name(d, 0, "\xFF.TXT"); }, "record 1 ('\\xFF.TXT'): name is not UTF-8"},
        {"slash", [](Bytes& d) { set_name(d, 0, "A/TXT"); },
         "record 1 ('A/TXT'): name holds '/', not a file's own name"},
        {"dot", [](Bytes& d) { set_name(d, 0, "."); }, "record 1 ('.'): name is '.', not a file's own name"},
        {"dot dot", [](Bytes& d) { set_name(d, 0, ".."); }, "record 1 ('..'): name is '..', not a file's own name"},
        {"name before offset", [](Bytes& d) { set_name(d, 0, "../A"), put_u32(d, record_at(0) + 16, 0); },
         "record 1 ('../A'): name holds '/', not a file's own name"},
        {"first offset", [](Bytes& d) { put_u32(d, record_at(0) + 16, 0); },
         "record 1 ('A.TXT'): offset 0, expected 56"},
        {"next offset", [](Bytes& d) { put_u32(d, record_at(1) + 16, 60); },
         "record 2 ('B.BIN'): offset 60, expected 59"},
        {"past the end", [](Bytes& d) { put_u32(d, record_at(1) + 20, 11); },
         "record 2 ('B.BIN'): 11 bytes at offset 59 run past the end of the file (69 bytes)"},
        {"past the end only in 64 bits", [](Bytes& d) { put_u32(d, record_at(1) + 20, 0xFFFF'FFFF); },
         "record 2 ('B.BIN'): 4294967295 bytes at offset 59 run past the end of the file (69 bytes)"},
        {"same name", [](Bytes& d) { set_name(d, 1, "A.TXT"); }, "record 2 ('A.TXT'): same name as record 1"},
        {"prefix after the longer name", [](Bytes& d) { set_name(d, 1, "A"); },
         "record 2 ('A'): out of byte order after record 1 ('A.TXT')"},
        {"bytes compared unsigned", [](Bytes& d) { set_name(d, 0, "\xC3\xA9"); },
         "record 2 ('B.BIN'): out of byte order after record 1 ('\xC3\xA9')"},
        {"bytes after the data", [](Bytes& d) { d.insert(d.end(), {1, 2, 3}); },
         "3 bytes after the archive's end at byte 69"},
        {"a zero-size last file with bytes after it", [](Bytes& d) { put_u32(d, record_at(1) + 20, 0); },
         "10 bytes after the archive's end at byte 59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh archive for each case, so changes do not add up.
        Bytes data = two_files();
        c.change(data);
        const PakCheck check = check_pak(data);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.has_header, c.has_header);
        EXPECT_EQ(check.records.size(), c.records_present);
    }
}

// With no records the archive ends right after the header, at byte 8. This also fixes the singular
// "byte" in the message.
TEST(CheckPak, BytesAfterAnEmptyTable) {
    Bytes data = EMPTY_ARCHIVE;
    data.push_back(0);
    EXPECT_EQ(check_pak(data).problem, "1 byte after the archive's end at byte 8");
}

// Names come from the archive and go to a terminal, so control characters and bytes that are not
// UTF-8 are written as escapes, while valid printable text, accents included, stays as it is.
TEST(DisplayName, PrintableTextStaysAndTheRestIsEscaped) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // A backslash alone stays single, as in a\b, but is doubled once something else in the name
    // needs an escape. U+009B is valid UTF-8 and still escaped, being a control character. Its
    // literal is split in two because the hex escape would otherwise take in the digits 31.
    const std::vector<Case> cases = {
        {"HI.TXT", "HI.TXT"},          {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\\b", "a\\b"},              {"it's \"x\"", "it's \"x\""},
        {"a\nb", "a\\nb"},             {"\x1B[2J", "\\x1B[2J"},
        {"DEL\x7F", "DEL\\x7F"},       {"caf\xE9", "caf\\xE9"},
        {"\\\xFF", "\\\\\\xFF"},  // once escaped, a backslash is escaped too
        {"\xC2\x9B" "31m", "\\u009B31m"},  // a C1 control sequence introducer
    };
    for (const Case& c : cases) EXPECT_EQ(display_name(c.name), c.shown) << c.shown;
}

// The rule extract applies to a single name. It is stricter than check_pak about the backslash,
// and its texts are shorter because the caller puts the name in front.
TEST(UnsafeNameReason, RefusesEverythingButASingleEntryName) {
    struct Case {
        std::string field;
        std::optional<std::string> reason;
    };
    // Three dots are an ordinary name, and 16 bytes fill the field without padding. A field that
    // starts with a zero byte but has text after it is reported for that zero, not as empty. In
    // "../evil" the slash is what gets reported.
    const std::vector<Case> cases = {
        {"A.TXT", std::nullopt},
        {"\xC3\xA9", std::nullopt},
        {"...", std::nullopt},
        {"ABCDEFGHIJKLMNOP", std::nullopt},
        {"", "name is empty"},
        {std::string("a\0b", 3), "name holds a zero byte before its padding"},
        {std::string("\0b", 2), "name holds a zero byte before its padding"},
        {"../evil", "name holds '/'"},
        {"/tmp/abs", "name holds '/'"},
        {"a/b", "name holds '/'"},
        {"a\\b", "name holds '\\'"},
        {"..\\evil", "name holds '\\'"},
        {".", "name is '.'"},
        {"..", "name is '..'"},
    };
    for (const Case& c : cases) EXPECT_EQ(unsafe_name_reason(record_named(c.field)), c.reason) << display_name(c.field);
}

}  // namespace
