// The directory packer: lists one directory, chooses its regular files with names that fit the
// archive, orders them by name, keeps at most 64, reads them all, and only then writes the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory.hpp"
#include "failure.hpp"
#include "pak_writer.hpp"

namespace bundra {

inline constexpr const char* USAGE = "Usage: bundra <input_directory> <output.pak>";
inline constexpr int USAGE_STATUS = 1;
inline constexpr const char* OVER_LIMIT_WARNING = "Warning: Over 64 files. Tolvane OS supports max 64 files per .pak.";

// One file chosen by the listing.
struct PackCandidate {
    std::string path;                // the input directory joined with the entry's name
    std::string name;                // the entry's name: UTF-8, 1 to 16 bytes
    std::uint64_t listed_size = 0;   // the size its status reported during the listing
};

// The regular files of `input_directory` (symbolic links followed) whose names fit a record, in
// listing order. Entries that are not regular files, or that are the file `excluded` (the
// output), are passed over silently; a name over 16 bytes is reported through `skip_notice`
// (with the Skipping line) and passed over. Throws tolvane::Failure for "Failed to read
// directory", "Failed to read entry" and "Invalid filename".
std::vector<PackCandidate> list_candidates(const std::string& input_directory,
                                           const std::optional<tolvane::FileIdentity>& excluded,
                                           const std::function<void(const std::string&)>& skip_notice);

// Sorts by the names' bytes as unsigned values, a prefix before the longer name.
void sort_candidates(std::vector<PackCandidate>& candidates);

// "Skipping '{name}': name exceeds 16 chars".
std::string skipping_line(std::string_view name);

// "Packed: {name} ({size} bytes, offset {offset})", the name padded with spaces to 16 Unicode
// characters and never cut.
std::string packed_line(std::string_view name, const PakSlot& slot);

// The failure for a file that a record's 32-bit offset or size cannot describe.
tolvane::Failure too_large(std::string_view name, const PakSlot& slot);

// The whole run for the command line `arguments` (program name first); returns the exit status.
int run(const std::vector<std::string>& arguments);

}  // namespace bundra
