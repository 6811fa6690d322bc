// Counts, sizes and columns in the program's messages and reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane::tool {

// "1 byte", "2 bytes"; "1 file", "0 files".
inline std::string count_of(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

inline std::string byte_count(std::uint64_t count) { return count_of(count, "byte"); }

// "320x144".
inline std::string size_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Spaces before `text` up to `width` bytes; never cut.
inline std::string pad_left(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace tolvane::tool
