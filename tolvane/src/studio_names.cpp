#include "studio_names.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "text.hpp"

namespace tolvane::tool {

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && is_valid_utf8(name);
}

bool is_output_name(std::string_view name) {
    if (!is_plain_name(name) || name.size() < 5) return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".pix";
}

}  // namespace tolvane::tool
