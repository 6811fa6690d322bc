// libFuzzer entry point for the .pak checker and the name-safety check: any input is judged
// without reading outside it, and whatever they call valid or safe really is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "pak_reader.hpp"
#include "text.hpp"

namespace {

using namespace tolvane::tool;

void require(bool condition) {
    if (!condition) std::abort();
}

// A name that extract may use as a file in its directory.
bool is_single_entry_name(std::string_view name) {
    constexpr std::string_view separators_and_zero("/\\\0", 3);
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(separators_and_zero) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PakCheck check = check_pak(std::span<const std::uint8_t>(data, size));
    require(check.records.size() <= check.file_count);
    require(check.has_header || check.records.empty());
    for (const PakRecord& record : check.records) {
        require(!record_label(record).empty());
        if (!unsafe_name_reason(record)) require(is_single_entry_name(record.name));
    }
    if (!check.valid()) return 0;

    // A valid archive is exactly what the writer makes: the count within the limit, every name
    // UTF-8 and in strictly ascending byte order, every file right after the one before, and
    // nothing after the last.
    require(check.has_header && check.file_count <= 64 && check.records.size() == check.file_count);
    std::uint64_t expected_offset = 8 + 24 * std::uint64_t{check.file_count};
    for (std::size_t i = 0; i < check.records.size(); ++i) {
        const PakRecord& record = check.records[i];
        require(!record.name.empty() && record.name.size() <= 16 && tolvane::is_valid_utf8(record.name));
        require(record.name.find('/') == std::string::npos && record.name.find('\0') == std::string::npos);
        require(i == 0 || check.records[i - 1].name < record.name);
        require(record.offset == expected_offset);
        expected_offset += record.size;
    }
    require(expected_offset == size);
    return 0;
}
