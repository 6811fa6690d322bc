/*
 * Parses archive bytes into records and words the first broken rule. check_pak gives up without
 * records on a short header or a wrong magic; past that it reads the records that are present
 * before it judges them. Only when the header's fields hold and the table is whole does
 * table_problem walk the records, asking name_problem about each name. unsafe_name_reason is a
 * separate test, for callers about to create files from the names.
 */
#include "pak_reader.hpp"

#include <algorithm>

#include "input_file.hpp"
#include "text.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

using bundra::MAX_PAK_ENTRIES;
using bundra::PAK_ENTRY_BYTES;
using bundra::PAK_HEADER_BYTES;
using bundra::PAK_MAGIC;
using bundra::PAK_NAME_BYTES;

// The view points into `bytes` and is valid only as long as they are; read_record copies the name
// into a string for that reason.
std::string_view as_text(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The field without the zero bytes at its end.
std::string_view trimmed_name(const std::array<std::uint8_t, PAK_NAME_BYTES>& field) noexcept {
    std::size_t length = field.size();
    while (length > 0 && field[length - 1] == 0) --length;
    return as_text(std::span(field.data(), length));
}

// The record must lie wholly inside `data`, since nothing is checked here; check_pak keeps `index`
// below the number of whole records. Within a record of 24 bytes the name takes the first 16, the
// offset starts at byte 16 and the size at byte 20.
PakRecord read_record(std::span<const std::uint8_t> data, std::size_t index) {
    const std::size_t at = PAK_HEADER_BYTES + PAK_ENTRY_BYTES * index;
    PakRecord record;
    record.index = index;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), PAK_NAME_BYTES, record.name_field.begin());
    record.name = std::string(trimmed_name(record.name_field));
    record.offset = u32_at(data, at + PAK_NAME_BYTES);
    record.size = u32_at(data, at + PAK_NAME_BYTES + 4);
    return record;
}

// The first rule that the name of `record` breaks on its own, if any.
std::optional<std::string> name_problem(const PakRecord& record) {
    if (record.name.empty()) return "name is empty";
    // Trimming removed only the zeros at the end, so a zero found here has a non-zero byte after
    // it: "A", zero, "B" keeps all three bytes.
    if (record.name.find('\0') != std::string::npos) return "name field has a non-zero byte after a zero byte";
    if (!is_valid_utf8(record.name)) return "name is not UTF-8";
    if (record.name.find('/') != std::string::npos) return "name holds '/', not a file's own name";
    if (record.name == "." || record.name == "..") return "name is '" + record.name + "', not a file's own name";
    return std::nullopt;
}

// The first rule broken by the records, given that the table is whole; `records` holds them all.
std::optional<std::string> table_problem(const std::vector<PakRecord>& records, std::uint64_t file_length) {
    // The first file must start right after the table and each later one where the previous ended,
    // so a gap and an overlap both fail the offset test below.
    std::uint64_t expected_offset = bundra::pak_data_start(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const PakRecord& record = records[i];
        const std::string label = record_label(record) + ": ";
        if (auto problem = name_problem(record)) return label + *problem;
        if (record.offset != expected_offset) {
            return label + "offset " + std::to_string(record.offset) + ", expected " + std::to_string(expected_offset);
        }
        // Widened before the addition: offset 4294967295 with size 2 ends at 4294967297, while a
        // 32-bit sum would wrap to 1 and seem to lie inside the file.
        const std::uint64_t end = std::uint64_t{record.offset} + record.size;
        if (end > file_length) {
            return label + byte_count(record.size) + " at offset " + std::to_string(record.offset) +
                   " run past the end of the file (" + std::to_string(file_length) + " bytes)";
        }
        if (i > 0) {
            // std::string compares like memcmp: bytes as unsigned values, a prefix first.
            const PakRecord& previous = records[i - 1];
            // `i` counts from 0, so it is also the previous record's number counted from 1.
            // Comparing neighbours is enough to rule out duplicates anywhere, because every name
            // must be greater than the one before.
            if (record.name == previous.name) return label + "same name as record " + std::to_string(i);
            if (record.name < previous.name) {
                return label + "out of byte order after " + record_label(previous);
            }
        }
        expected_offset = end;
    }
    // The subtraction cannot wrap: each end was tested against file_length, and with no records
    // the start of the data was tested by check_pak.
    if (expected_offset != file_length) {
        return byte_count(file_length - expected_offset) + " after the archive's end at byte " +
               std::to_string(expected_offset);
    }
    return std::nullopt;
}

}  // namespace

PakCheck check_pak(std::span<const std::uint8_t> data) {
    PakCheck check;
    if (data.size() < PAK_HEADER_BYTES) {
        check.problem = "file is " + byte_count(data.size()) + ", shorter than the " +
                        std::to_string(PAK_HEADER_BYTES) + "-byte header";
        return check;
    }
    // The length test above must come first: this and the two header fields read at bytes 4 and 6
    // rely on a whole header.
    const auto magic = data.first(PAK_MAGIC.size());
    if (!std::equal(magic.begin(), magic.end(), PAK_MAGIC.begin())) {
        check.problem = "magic is " + quote_bytes(as_text(magic)) + ", not " + quote_bytes(as_text(PAK_MAGIC));
        return check;
    }
    check.has_header = true;
    check.file_count = u16_at(data, 4);

    // Every record present is read, even past a broken rule, so that a listing can show them; the
    // file's length bounds the loop whatever the count says.
    const std::size_t whole_records = (data.size() - PAK_HEADER_BYTES) / PAK_ENTRY_BYTES;
    // The division rounds down, so a cut-off last record is not read: 60 bytes after the header
    // hold two whole records of 24.
    const std::size_t present = std::min<std::size_t>(check.file_count, whole_records);
    check.records.reserve(present);
    for (std::size_t i = 0; i < present; ++i) check.records.push_back(read_record(data, i));

    if (const std::uint16_t reserved = u16_at(data, 6); reserved != 0) {
        check.problem = "reserved field is " + std::to_string(reserved) + ", not 0";
    } else if (check.file_count > MAX_PAK_ENTRIES) {
        check.problem = "file count " + std::to_string(check.file_count) + " is above the limit of " +
                        std::to_string(MAX_PAK_ENTRIES);
    } else if (const std::uint64_t needed = bundra::pak_data_start(check.file_count); needed > data.size()) {
        check.problem = "table of " + count_of(check.file_count, "record") + " needs " + std::to_string(needed) +
                        " bytes, the file has " + std::to_string(data.size());
    } else {
        // The tests before this one leave only a whole table, so `records` holds file_count
        // entries and its size gives table_problem the right start of the data.
        check.problem = table_problem(check.records, data.size());
    }
    return check;
}

std::string display_name(std::string_view name) {
    if (is_printable_text(name)) return std::string(name);
    const std::string quoted = quote_bytes(name);
    return quoted.substr(1, quoted.size() - 2);
}

std::string record_label(const PakRecord& record) {
    return "record " + std::to_string(record.index + 1) + " ('" + display_name(record.name) + "')";
}

// Stricter than name_problem on one point: a backslash is allowed by the archive's rules but gets
// a reason here, since some systems take it for a separator. UTF-8 is not tested, so a caller that
// needs it must look at check_pak's result first, as run_extract does.
std::optional<std::string> unsafe_name_reason(const PakRecord& record) {
    const std::string_view name = trimmed_name(record.name_field);
    if (name.empty()) return "name is empty";
    if (name.find('\0') != std::string_view::npos) return "name holds a zero byte before its padding";
    if (name.find('/') != std::string_view::npos) return "name holds '/'";
    if (name.find('\\') != std::string_view::npos) return "name holds '\\'";
    if (name == "." || name == "..") return "name is '" + std::string(name) + "'";
    return std::nullopt;
}

}  // namespace tolvane::tool
