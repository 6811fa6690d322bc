// What tells whether a file changed since it was last read: its identity, size and times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

struct FileStamp {
    bool regular_file = false;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t file = 0;      // the file's number on its device
    std::int64_t modified = 0;   // nanoseconds of the last change of the content
    std::int64_t changed = 0;    // nanoseconds of the last change of the entry; no program sets it back
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of `path`, symbolic links followed. Throws IoError ("<message> (os error N)").
FileStamp file_stamp(const std::string& path);

// The absolute path of `path` with every link resolved, or nothing when it cannot be resolved.
std::optional<std::string> real_path(const std::string& path);

}  // namespace tolvane
