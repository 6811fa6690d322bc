// The record of a project's last builds, kept beside its project file ("." + the file's name +
// ".record", such as .Tolvanefile.record): for each output, the words and the version it was built
// with and the inputs it was built from, each with its size, time of change and content hash.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::tool {

// One input as it was when its output was built.
struct InputStamp {
    std::string path;  // as written in the project file, or the directory's path joined with '/' and the name
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::uint64_t hash = 0;     // content_hash of the whole file
    friend bool operator==(const InputStamp&, const InputStamp&) = default;
};

// What one output was last built from.
struct RecordEntry {
    std::uint64_t signature = 0;  // command_signature of its command
    std::vector<InputStamp> inputs;
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};

// The entries by output (path_key of the output as written).
using BuildRecord = std::map<std::string, RecordEntry>;

// The record's name for the project file named `project_name`.
std::string record_name(std::string_view project_name);

// A 64-bit hash of `bytes` (FNV-1a), the same on every system.
std::uint64_t content_hash(std::string_view bytes);

// The hash of a command's words and the tool chain's version: a change of either builds again.
std::uint64_t command_signature(const std::vector<std::string>& words, std::string_view version);

// The record in `text`. A text that is not a record of this form (another version, damaged)
// gives an empty record: everything is built again.
BuildRecord parse_build_record(std::string_view text);

// The text of `record`, which parse_build_record reads back.
std::string format_build_record(const BuildRecord& record);

}  // namespace tolvane::tool
