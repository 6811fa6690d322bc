/*
 * Changes the working directory of the whole process, throwing IoError when chdir fails.
 */
#include "working_directory.hpp"

#include <unistd.h>

#include <cerrno>

#include "failure.hpp"

namespace tolvane {

void change_directory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) throw IoError(describe_os_error(errno));
}

}  // namespace tolvane
