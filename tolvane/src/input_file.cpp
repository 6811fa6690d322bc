#include "input_file.hpp"

#include "command_line.hpp"
#include "failure.hpp"

namespace tolvane::tool {

Bytes read_input(const std::string& path, std::uint64_t max_bytes) {
    try {
        return read_whole_file(path, max_bytes);
    } catch (const IoError& error) {
        throw Failure("Failed to read '" + path + "': " + error.description(), FATAL_STATUS);
    }
}

}  // namespace tolvane::tool
