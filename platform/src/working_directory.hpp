// The directory that relative paths start from, for the whole process.
#pragma once

#include <string>

namespace tolvane {

// Makes `path` the directory that relative paths start from, for every thread. Throws IoError.
void change_directory(const std::string& path);

}  // namespace tolvane
