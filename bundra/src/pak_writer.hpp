// The ".pak" archive writer: an 8-byte header ("PACK", file count, two reserved zero bytes), one
// 24-byte record per file (name field of 16 bytes, offset, size), then the files' contents back to
// back. All integers are unsigned little-endian; offsets count from the start of the archive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.hpp"
#include "files.hpp"

namespace bundra {

using tolvane::ByteSink;

inline constexpr std::array<std::uint8_t, 4> PAK_MAGIC = {'P', 'A', 'C', 'K'};
inline constexpr std::size_t MAX_PAK_ENTRIES = 64;
inline constexpr std::size_t PAK_NAME_BYTES = 16;
inline constexpr std::size_t PAK_HEADER_BYTES = 8;
inline constexpr std::size_t PAK_ENTRY_BYTES = 24;
// The largest value that a record's 32-bit offset or size field can hold.
inline constexpr std::uint64_t PAK_FIELD_MAX = 0xFFFF'FFFF;

// Position of the first data byte in an archive of `file_count` records.
constexpr std::uint64_t pak_data_start(std::size_t file_count) noexcept {
    return PAK_HEADER_BYTES + PAK_ENTRY_BYTES * static_cast<std::uint64_t>(file_count);
}

// Where one file lands in an archive.
struct PakSlot {
    std::size_t index = 0;  // position in the table
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    friend bool operator==(const PakSlot&, const PakSlot&) = default;
};

// In an archive of `file_count` records whose first files have `sizes` (all of them or a leading
// part, in archive order), the first of those files whose offset or size would not fit a field
// that holds at most `field_max`; nothing when every one of them can be written.
std::optional<PakSlot> first_unfit_slot(std::size_t file_count, std::span<const std::uint64_t> sizes,
                                        std::uint64_t field_max = PAK_FIELD_MAX) noexcept;

// A call that breaks what the writer was promised: more than 64 records, a name that is empty,
// longer than 16 bytes or not UTF-8, a wrong number of entries, an offset or size past the
// field limit, or a call out of order. Nothing is written for the refused call.
class PakUsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Writes one archive to `sink`, appending only. Call `begin` once, then `add_entry` exactly
// file_count times in archive order, then `finish`. The header and each record reach the sink at
// once; the contents are held and written by `finish`. A failed write throws the sink's
// tolvane::IoError, after which the writer refuses every further call.
class PakWriter {
public:
    // `field_max` is the largest offset or size a record may carry (never above PAK_FIELD_MAX);
    // only tests lower it.
    explicit PakWriter(ByteSink& sink, std::uint64_t field_max = PAK_FIELD_MAX) noexcept
        : sink_(sink), field_max_(field_max < PAK_FIELD_MAX ? field_max : PAK_FIELD_MAX) {}

    void begin(std::size_t file_count);

    // Writes the record for `name` and keeps `bytes`. Returns the offset and size written.
    PakSlot add_entry(std::string_view name, tolvane::Bytes bytes);

    void finish();

private:
    enum class State { Fresh, Adding, Finished, Broken };

    void write(std::span<const std::uint8_t> data);

    ByteSink& sink_;
    std::uint64_t field_max_;
    State state_ = State::Fresh;
    std::size_t file_count_ = 0;
    std::uint64_t next_offset_ = 0;
    std::vector<tolvane::Bytes> blocks_;
};

}  // namespace bundra
