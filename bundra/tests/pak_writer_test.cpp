/*
 * Runs PakWriter against in-memory sinks and compares the bytes and slots it produces with
 * hand-computed layouts. A writer needs begin, then exactly the announced number of add_entry
 * calls, then finish: the header and each record reach the sink at once, while file contents are
 * held back until finish. Data therefore starts at 8 + 24 * count, which the expected offsets
 * build on. Misuse must raise PakUsageError, and a failing sink IoError. The last test checks
 * first_unfit_slot, which applies the same offset arithmetic to a plain list of sizes.
 */
#include "pak_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "failure.hpp"

namespace bundra {
namespace {

using tolvane::Bytes;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads a little-endian 32-bit value. Each byte is widened to unsigned before shifting, so a high
// byte of 0x80 or more never shifts into an int's sign bit, and at() throws if the output is too
// short.
std::uint32_t u32_at(const Bytes& data, std::size_t at) {
    return static_cast<std::uint32_t>(data.at(at)) | static_cast<std::uint32_t>(data.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(data.at(at + 2)) << 16 | static_cast<std::uint32_t>(data.at(at + 3)) << 24;
}

// Accepts `budget` writes, then fails every further one as a full disk would.
class FailingSink final : public ByteSink {
public:
    explicit FailingSink(int budget) : budget_(budget) {}
    void write(std::span<const std::uint8_t> data) override {
        // The check comes before the insert, so bytes holds only the accepted writes. With a
        // budget of 2, two calls pass and the third throws, as does each one after it.
        if (budget_-- <= 0) throw tolvane::IoError(tolvane::describe_os_error(28));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    Bytes bytes;

private:
    int budget_;
};

TEST(PakWriter, EmptyArchiveIsTheBareHeader) {
    tolvane::MemorySink sink;
    PakWriter writer(sink);
    writer.begin(0);
    writer.finish();
    EXPECT_EQ(sink.bytes(), (Bytes{0x50, 0x41, 0x43, 0x4B, 0x00, 0x00, 0x00, 0x00}));
}

TEST(PakWriter, OneFileWorkedExampleByteForByte) {
    tolvane::MemorySink sink;
    PakWriter writer(sink);
    writer.begin(1);
    const PakSlot slot = writer.add_entry("HI.TXT", bytes_of("abc"));
    writer.finish();
    EXPECT_EQ(slot, (PakSlot{0, 32, 3}));
    const Bytes expected = {
        0x50, 0x41, 0x43, 0x4B, 0x01, 0x00, 0x00, 0x00,                                      // header
        0x48, 0x49, 0x2E, 0x54, 0x58, 0x54, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      // name
        0x20, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,                                      // offset, size
        0x61, 0x62, 0x63};                                                                   // data
    EXPECT_EQ(sink.bytes(), expected);
}

TEST(PakWriter, NameFieldIsFilledWithZerosAfterTheName) {
    struct Case {
        std::string name;
        std::size_t zeros;
    };
    // The zeros make each name up to 16 bytes: nine bytes in the fifth case leave 7. The last
    // literal is split before A because a hex escape would otherwise take that letter as another
    // digit.
    const std::vector<Case> cases = {
        {"ABCDEFGHIJKLMNOP", 0},                          // 16 bytes: no terminating zero
        {"ABCDEFGHIJKLMNO", 1},                           // 15 bytes
        {"A", 15},                                        // 1 byte
        {"lower.bin", 7},                                 // case kept as given
        {"\xC3\xA9t\xC3\xA9.txt", 7},                     // non-ASCII bytes stored unchanged
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE5\xAD\x97\xE5\x88\x97" "A", 0},  // 16 bytes of UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tolvane::MemorySink sink;
        PakWriter writer(sink);
        writer.begin(1);
        writer.add_entry(c.name, bytes_of("x"));
        writer.finish();
        const Bytes& out = sink.bytes();
        // Fatal, because the iterator arithmetic below would run past the end of a shorter output.
        ASSERT_EQ(out.size(), 8u + 24u + 1u);
        EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 8 + static_cast<std::ptrdiff_t>(c.name.size())), c.name);
        EXPECT_EQ(Bytes(out.begin() + 8 + static_cast<std::ptrdiff_t>(c.name.size()), out.begin() + 24),
                  Bytes(c.zeros, 0));
        EXPECT_EQ(u32_at(out, 24), 32u);
    }
}

TEST(PakWriter, OffsetsFollowEachOtherAndEmptyFilesShareTheNextOffset) {
    tolvane::MemorySink sink;
    PakWriter writer(sink);
    writer.begin(3);
    const PakSlot a = writer.add_entry("A", bytes_of("12345"));
    // The table ends at 8 + 3 * 24 = 80 and A takes 80 to 84, so B gets 85; being empty, it does
    // not advance the offset, and C gets 85 too.
    const PakSlot b = writer.add_entry("B", {});
    const PakSlot c = writer.add_entry("C", bytes_of("abcdefg"));
    // Records reach the sink at once; contents wait for finish.
    EXPECT_EQ(sink.bytes().size(), 80u);
    writer.finish();
    EXPECT_EQ(a, (PakSlot{0, 80, 5}));
    EXPECT_EQ(b, (PakSlot{1, 85, 0}));
    EXPECT_EQ(c, (PakSlot{2, 85, 7}));
    const Bytes& out = sink.bytes();
    ASSERT_EQ(out.size(), 92u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Within a record the offset sits at byte 16 and the size at byte 20, so the second
        // record's offset is read at 8 + 24 + 16 = 48.
        EXPECT_EQ(u32_at(out, 8 + 24 * i + 16), std::vector<std::uint32_t>({80, 85, 85})[i]);
        EXPECT_EQ(u32_at(out, 8 + 24 * i + 20), std::vector<std::uint32_t>({5, 0, 7})[i]);
    }
    EXPECT_EQ(std::string(out.begin() + 80, out.end()), "12345abcdefg");
}

TEST(PakWriter, SixtyFourRecordsStartTheDataAt1544) {
    tolvane::MemorySink sink;
    PakWriter writer(sink);
    // 64 is the largest count accepted, as 65 is refused in the misuse cases below. The table then
    // takes 64 * 24 = 1536 bytes after the header.
    writer.begin(64);
    EXPECT_EQ(sink.bytes()[4], 64);
    EXPECT_EQ(sink.bytes()[5], 0);
    for (int i = 0; i < 64; ++i) {
        // Each content is a single byte equal to its index, so offsets rise by one and the final
        // byte of the archive must be 63.
        const PakSlot slot = writer.add_entry(std::to_string(100 + i), Bytes{static_cast<std::uint8_t>(i)});
        EXPECT_EQ(slot.offset, 1544u + static_cast<std::uint64_t>(i));
    }
    EXPECT_EQ(sink.bytes().size(), 1544u);  // the table ends at position 1543
    writer.finish();
    EXPECT_EQ(sink.bytes().size(), 1544u + 64u);
    EXPECT_EQ(u32_at(sink.bytes(), 8 + 16), 1544u);
    EXPECT_EQ(sink.bytes()[1544 + 63], 63);
}

TEST(PakWriter, BrokenPromisesAreRefusedWithoutWriting) {
    struct Case {
        const char* what;
        void (*misuse)(PakWriter&);
        std::size_t bytes_left;  // what the sink holds afterwards
    };
    const std::vector<Case> cases = {
        {"65 records", [](PakWriter& w) { w.begin(65); }, 0},
        {"begin twice", [](PakWriter& w) { w.begin(0); w.begin(0); }, 8},
        {"entry before begin", [](PakWriter& w) { w.add_entry("A", {}); }, 0},
        {"entry after finish", [](PakWriter& w) { w.begin(0); w.finish(); w.add_entry("A", {}); }, 8},
        {"more entries than announced", [](PakWriter& w) { w.begin(1); w.add_entry("A", {}); w.add_entry("B", {}); }, 32},
        {"fewer entries than announced", [](PakWriter& w) { w.begin(2); w.add_entry("A", {1}); w.finish(); }, 32},
        {"finish before begin", [](PakWriter& w) { w.finish(); }, 0},
        {"finish twice", [](PakWriter& w) { w.begin(0); w.finish(); w.finish(); }, 8},
        {"empty name", [](PakWriter& w) { w.begin(1); w.add_entry("", {}); }, 8},
        {"17-byte name", [](PakWriter& w) { w.begin(1); w.add_entry("ABCDEFGHIJKLMNOPQ", {}); }, 8},
        {"name not UTF-8", [](PakWriter& w) { w.begin(1); w.add_entry("caf\xE9", {}); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolvane::MemorySink sink;
        PakWriter writer(sink);
        EXPECT_THROW(c.misuse(writer), PakUsageError);
        // The bytes left come only from the valid calls before the refused one: with too few
        // entries that is 8 + 24 = 32, and A's content is never written.
        EXPECT_EQ(sink.bytes().size(), c.bytes_left);
    }
}

TEST(PakWriter, RefusesOffsetsAndSizesPastTheFieldLimit) {
    // With a limit of 40 a two-record archive starts its data at 56, already past it.
    {
        tolvane::MemorySink sink;
        PakWriter writer(sink, 40);
        writer.begin(2);
        EXPECT_THROW(writer.add_entry("A", {}), PakUsageError);
        EXPECT_EQ(sink.bytes().size(), 8u);
    }
    // Limit 40, one record: data starts at 32; 8 bytes fit exactly, 9 do not.
    {
        tolvane::MemorySink sink;
        PakWriter writer(sink, 40);
        writer.begin(1);
        // The size of 41 exceeds the limit by itself, while the offset 32 fits; the record is
        // rejected before it reaches the sink.
        EXPECT_THROW(writer.add_entry("A", Bytes(41)), PakUsageError);
        EXPECT_EQ(sink.bytes().size(), 8u);
    }
    // Limit 100, three records: the data starts at 80 and the third offset lands past the limit.
    {
        tolvane::MemorySink sink;
        PakWriter writer(sink, 100);
        writer.begin(3);
        EXPECT_EQ(writer.add_entry("A", Bytes(20)).offset, 80u);   // next offset 100: still fits
        EXPECT_EQ(writer.add_entry("B", Bytes(1)).offset, 100u);   // next offset 101
        EXPECT_THROW(writer.add_entry("C", {}), PakUsageError);    // offset 101 does not fit
        EXPECT_EQ(sink.bytes().size(), 8u + 48u);
    }
}

TEST(PakWriter, FirstFailedWriteIsReportedAndEndsTheWriter) {
    struct Case {
        int budget;
        // Totals grow as 8, 32 and 56 for header and records, then 57 once A's one byte is out. A
        // fifth write would complete the archive, so the budgets stop at 4.
        std::size_t written;
    };
    // Writes: header, record A, record B, content A, content B.
    for (const Case c : {Case{0, 0}, Case{1, 8}, Case{2, 32}, Case{3, 56}, Case{4, 57}}) {
        SCOPED_TRACE(c.budget);
        FailingSink sink(c.budget);
        PakWriter writer(sink);
        try {
            writer.begin(2);
            writer.add_entry("A", {'a'});
            writer.add_entry("B", {'b'});
            writer.finish();
            FAIL() << "no write failed";
        } catch (const tolvane::IoError& error) {
            EXPECT_STREQ(error.description(), tolvane::describe_os_error(28).c_str());
        }
        EXPECT_EQ(sink.bytes.size(), c.written);
        // The sink would still fail, so a retried write would show up as IoError; PakUsageError
        // means the writer refuses before touching it.
        EXPECT_THROW(writer.finish(), PakUsageError);
    }
}

TEST(FirstUnfitSlot, FindsTheFirstOffsetOrSizePastTheLimit) {
    struct Case {
        const char* what;
        std::size_t file_count;
        std::vector<std::uint64_t> sizes;
        std::uint64_t limit;
        std::optional<PakSlot> expected;
    };
    // Held in 64 bits so that max + 1 below does not wrap to zero.
    const std::uint64_t max = PAK_FIELD_MAX;
    // Offsets start at 8 + 24 * file_count even when sizes lists only the leading files: three
    // files put the first at 80, past a limit of 60. For two files the data starts at 56, so a
    // first size of max - 56 puts the second offset exactly on max, which fits. Only offsets and
    // sizes are tested, so a last file may end past the limit.
    const std::vector<Case> cases = {
        {"nothing to place", 0, {}, max, std::nullopt},
        {"small files", 3, {5, 0, 7}, max, std::nullopt},
        {"largest size that fits", 1, {max}, max, std::nullopt},
        {"4 GiB file", 1, {max + 1}, max, PakSlot{0, 32, max + 1}},
        {"huge file later", 3, {1, max + 1, 2}, max, PakSlot{1, 81, max + 1}},
        {"offset exactly at the limit", 2, {max - 56, 0}, max, std::nullopt},
        {"offset one past the limit", 2, {max - 55, 0}, max, PakSlot{1, max + 1, 0}},
        {"end past the limit is no offset", 1, {max}, max, std::nullopt},
        {"leading part of a larger archive", 3, {10}, 60, PakSlot{0, 80, 10}},
        {"tiny limit, size past it", 1, {41}, 40, PakSlot{0, 32, 41}},
        {"tiny limit, offset past it", 2, {9, 0}, 64, PakSlot{1, 65, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(first_unfit_slot(c.file_count, c.sizes, c.limit), c.expected);
    }
}

}  // namespace
}  // namespace bundra
