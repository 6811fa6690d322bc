/*
 * Builds error text from strerror: on Linux, 2 gives "No such file or directory (os error 2)".
 */
#include "failure.hpp"

#include <cstring>

namespace tolvane {

std::string describe_os_error(int error_number) {
    std::string text = std::strerror(error_number);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tolvane
