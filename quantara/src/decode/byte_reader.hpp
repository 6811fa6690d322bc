// A bounds-checked cursor over a file's bytes for the decoders. Every read checks the remaining
// length first and throws DecodeError("file is truncated") rather than reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "picture.hpp"

namespace quantara {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::size_t position() const noexcept { return position_; }
    std::size_t size() const noexcept { return bytes_.size(); }
    std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    bool at_end() const noexcept { return position_ == bytes_.size(); }

    // Move to an absolute offset, which must lie within the file (the end included).
    void seek(std::uint64_t offset) {
        if (offset > bytes_.size()) truncated();
        position_ = static_cast<std::size_t>(offset);
    }
    void skip(std::uint64_t count) {
        if (count > remaining()) truncated();
        position_ += static_cast<std::size_t>(count);
    }

    // The next `count` bytes, consumed.
    std::span<const std::uint8_t> take(std::uint64_t count) {
        if (count > remaining()) truncated();
        const auto part = bytes_.subspan(position_, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        return part;
    }

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16le() {
        const auto b = take(2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t u32le() {
        const auto b = take(4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::uint32_t u32be() {
        const auto b = take(4);
        return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
               static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
    }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }

private:
    [[noreturn]] static void truncated() { throw DecodeError("file is truncated"); }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace quantara
