// The ".pak" reader: every rule that an archive written by bundra obeys, checked on untrusted
// bytes, and the records as far as the file holds them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pak_writer.hpp"

namespace tolvane::tool {

// One 24-byte record of the table, as stored.
struct PakRecord {
    std::size_t index = 0;  // position in the table, from 0
    std::array<std::uint8_t, bundra::PAK_NAME_BYTES> name_field{};
    // The name field without its zero padding at the end. For a well-formed field that is the
    // name up to its first zero; a zero inside the name stays in it, so that it shows.
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// What check_pak found.
struct PakCheck {
    // The file starts with a whole header with the right magic, so its count and table mean
    // something (even when a later rule is broken).
    bool has_header = false;
    std::uint16_t file_count = 0;  // as the header gives it
    // The records whose 24 bytes are all present, in table order, at most file_count of them.
    std::vector<PakRecord> records;
    // The first rule the file breaks, as a short sentence; nothing for a valid archive.
    std::optional<std::string> problem;

    bool valid() const noexcept { return !problem.has_value(); }
};

// Checks `data` against the rules in this order and stops at the first one broken: the header
// (length, magic, reserved field, count at most 64), the table's length, then each record in
// table order (a name of 1 to 16 bytes of UTF-8 with only zero padding after it, not "." or ".."
// and without '/'; the offset right after the previous file; the data inside the file; the name
// after the previous one in unsigned byte order), and last that nothing follows the last file's
// data. Reads nothing outside `data`; all sums are taken in 64 bits.
PakCheck check_pak(std::span<const std::uint8_t> data);

// A name as the program shows it: unchanged when it is printable text (UTF-8 without control
// characters), otherwise escaped as quote_bytes does, without the surrounding double quotes.
std::string display_name(std::string_view name);

// "record <i> ('<name>')", i counted from 1.
std::string record_label(const PakRecord& record);

// Why a record's name cannot safely become a file in a directory: it is empty, holds a zero byte
// before its padding, holds '/' or '\', or is "." or "..". Nothing for a safe name. The name is
// taken from the whole field, whatever check_pak made of it.
std::optional<std::string> unsafe_name_reason(const PakRecord& record);

}  // namespace tolvane::tool
