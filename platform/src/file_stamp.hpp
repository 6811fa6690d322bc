// The names the studio reads a file's status by: FileStamp and file_stamp are path_status's
// answer with its identity's two numbers by their own names.
#pragma once

#include <cstdint>
#include <string>

#include "directory.hpp"

namespace tolvane {

struct FileStamp {
    bool regular_file = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t file = 0;      // the file's number on its device
    std::int64_t modified = 0;   // as PathStatus::modified
    std::int64_t changed = 0;    // as PathStatus::changed
};

// path_status(path) by the names above. Throws IoError ("<message> (os error N)").
inline FileStamp file_stamp(const std::string& path) {
    const PathStatus status = path_status(path);
    return {status.regular_file, status.size, status.identity.device, status.identity.inode, status.modified,
            status.changed};
}

}  // namespace tolvane
