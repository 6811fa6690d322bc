// Files the program carries inside itself (the studio's page), made into byte arrays by the build.
#pragma once

#include <span>
#include <string_view>

namespace tolvane::tool {

struct EmbeddedFile {
    std::string_view name;  // the file's name, without its folder
    std::string_view bytes;
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace tolvane::tool
