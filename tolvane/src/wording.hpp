// Counts in the program's messages, with the noun in the singular for one.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::tool {

// "1 byte", "2 bytes"; "1 file", "0 files".
inline std::string count_of(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

inline std::string byte_count(std::uint64_t count) { return count_of(count, "byte"); }

}  // namespace tolvane::tool
