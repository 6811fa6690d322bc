/*
 * Lays out the archive and tracks where each file's contents will land. begin writes the header
 * and fixes the first data offset from the announced count, add_entry writes one record and
 * advances that offset, and finish writes the held contents in the same order. The state moves
 * from Fresh through Adding to Finished, and a failed write turns it to Broken. Usage checks come
 * before any change, so a refused call leaves the writer as it was.
 */
#include "pak_writer.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "text.hpp"

namespace bundra {
namespace {

void put_u16(std::uint8_t* out, std::uint16_t value) noexcept {
    out[0] = static_cast<std::uint8_t>(value & 0xFF);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Lowest byte first: 56 becomes 38 00 00 00 in hexadecimal.
void put_u32(std::uint8_t* out, std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// Tests against the room left above a, since adding first could wrap to a small number that seems
// to fit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// An offset depends only on the sizes before it. With two files the data starts at 56, so a first
// size of 4294967240 puts the second at 4294967296, and slot 1 is returned even if that file is
// empty. The end of the last file is not limited.
std::optional<PakSlot> first_unfit_slot(std::size_t file_count, std::span<const std::uint64_t> sizes,
                                        std::uint64_t field_max) noexcept {
    std::uint64_t offset = pak_data_start(file_count);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (offset > field_max || sizes[i] > field_max) return PakSlot{i, offset, sizes[i]};
        offset = saturating_add(offset, sizes[i]);
    }
    return std::nullopt;
}

// Marks the writer Broken on any exception, since part of the data may already have reached the
// sink.
void PakWriter::write(std::span<const std::uint8_t> data) {
    try {
        sink_.write(data);
    } catch (...) {
        state_ = State::Broken;
        throw;
    }
}

void PakWriter::begin(std::size_t file_count) {
    if (state_ != State::Fresh) throw PakUsageError("begin called more than once");
    if (file_count > MAX_PAK_ENTRIES) {
        throw PakUsageError("an archive holds at most " + std::to_string(MAX_PAK_ENTRIES) + " files, not " +
                            std::to_string(file_count));
    }
    std::array<std::uint8_t, PAK_HEADER_BYTES> header{};
    std::copy(PAK_MAGIC.begin(), PAK_MAGIC.end(), header.begin());
    // The count takes bytes 4 and 5; bytes 6 and 7 keep the zeros they were initialised with.
    put_u16(&header[4], static_cast<std::uint16_t>(file_count));
    file_count_ = file_count;
    next_offset_ = pak_data_start(file_count);
    blocks_.reserve(file_count);
    // Set before the write, so that a failed header leaves Broken in place instead of being
    // overwritten with Adding.
    state_ = State::Adding;
    write(header);
}

PakSlot PakWriter::add_entry(std::string_view name, tolvane::Bytes bytes) {
    if (state_ != State::Adding) throw PakUsageError("add_entry called outside begin ... finish");
    if (blocks_.size() == file_count_) {
        throw PakUsageError("more entries than the " + std::to_string(file_count_) + " announced");
    }
    if (name.empty() || name.size() > PAK_NAME_BYTES) {
        throw PakUsageError("a name must have 1 to " + std::to_string(PAK_NAME_BYTES) + " bytes, not " +
                            std::to_string(name.size()));
    }
    if (!tolvane::is_valid_utf8(name)) throw PakUsageError("a name must be UTF-8 text");
    const PakSlot slot{blocks_.size(), next_offset_, bytes.size()};
    if (slot.offset > field_max_ || slot.size > field_max_) {
        throw PakUsageError("offset " + std::to_string(slot.offset) + " or size " + std::to_string(slot.size) +
                            " does not fit a 32-bit field");
    }

    std::array<std::uint8_t, PAK_ENTRY_BYTES> record{};
    // The record starts zeroed, so a shorter name is padded with zeros, while a name of 16 bytes
    // has no terminator.
    for (std::size_t i = 0; i < name.size(); ++i) record[i] = static_cast<std::uint8_t>(name[i]);
    put_u32(&record[PAK_NAME_BYTES], static_cast<std::uint32_t>(slot.offset));
    put_u32(&record[PAK_NAME_BYTES + 4], static_cast<std::uint32_t>(slot.size));
    blocks_.push_back(std::move(bytes));
    // Both operands are within 32 bits after the check above, so this 64-bit sum cannot overflow.
    next_offset_ += slot.size;
    write(record);
    return slot;
}

void PakWriter::finish() {
    if (state_ != State::Adding) throw PakUsageError("finish called without begin, or twice");
    if (blocks_.size() != file_count_) {
        throw PakUsageError("finish after " + std::to_string(blocks_.size()) + " of " + std::to_string(file_count_) +
                            " announced entries");
    }
    for (auto& block : blocks_) {
        write(block);
        // Swapping with an empty temporary releases each block's memory as soon as it is written.
        tolvane::Bytes().swap(block);
    }
    blocks_.clear();
    state_ = State::Finished;
}

}  // namespace bundra
