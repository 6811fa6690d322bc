/*
 * Turns errno values into the message text that IoError carries, and portable error names into
 * errno values.
 */
#include "failure.hpp"

#include <cerrno>
#include <cstring>

namespace tolvane {

std::string describe_os_error(int error_number) {
    // On Linux, ENOENT gives "No such file or directory (os error 2)".
    std::string text = std::strerror(error_number);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text + " (os error " + std::to_string(error_number) + ")";
}

int os_error_number(OsError error) noexcept {
    switch (error) {
        case OsError::InvalidArgument: return EINVAL;
        case OsError::NotADirectory: return ENOTDIR;
        case OsError::IsADirectory: return EISDIR;
        case OsError::FileExists: return EEXIST;
    }
    return EINVAL;
}

}  // namespace tolvane
