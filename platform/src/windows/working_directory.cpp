/*
 * Changes the process's current directory through the wide-character call, turning a refusal into
 * IoError.
 */
#include "working_directory.hpp"

#include <windows.h>

#include "failure.hpp"
#include "windows/wide.hpp"

namespace tolvane {

void change_directory(const std::string& path) {
    if (!SetCurrentDirectoryW(windows::widen(path).c_str())) throw IoError(windows::describe_last_error());
}

}  // namespace tolvane
