/*
 * Turns an IoError from read_whole_file into a Failure whose message shows the path through
 * display_name and whose status is FATAL_STATUS.
 */
#include "input_file.hpp"

#include "command_line.hpp"
#include "failure.hpp"
#include "pak_reader.hpp"

namespace tolvane::tool {

Bytes read_input(const std::string& path, std::uint64_t max_bytes) {
    try {
        return read_whole_file(path, max_bytes);
    } catch (const IoError& error) {
        throw Failure("Failed to read '" + display_name(path) + "': " + error.description(), FATAL_STATUS);
    }
}

}  // namespace tolvane::tool
