// The first bytes of a file, read without following a link in its last part and without waiting
// on a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

// At most `count` bytes from the start of the file `path`: fewer when it is shorter. A link as
// the last part is refused. Throws IoError ("<message> (os error N)").
std::vector<std::uint8_t> read_file_head(const std::string& path, std::size_t count);

}  // namespace tolvane
