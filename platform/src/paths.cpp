#include "paths.hpp"

namespace tolvane {
namespace {

bool is_windows_separator(char c) noexcept { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_drive(std::string_view text) noexcept { return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':'; }

// The end of the component of `path` that starts at `from`.
std::size_t component_end(std::string_view path, std::size_t from) noexcept {
    while (from < path.size() && !is_windows_separator(path[from])) ++from;
    return from;
}

// A server and a share from `from` on: the end of the share's name.
std::size_t share_end(std::string_view path, std::size_t from) noexcept {
    const std::size_t server = component_end(path, from);
    if (server >= path.size()) return server;
    return component_end(path, server + 1);
}

}  // namespace

std::size_t windows_path_prefix_length(std::string_view path) noexcept {
    if (path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1])) {
        // "\\?\..." and "\\.\...": a verbatim or device path. After "\\?\" comes a drive, "UNC\"
        // and a share, or a volume name such as "Volume{...}"; after "\\.\" the device's name.
        if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_windows_separator(path[3])) {
            const std::string_view rest = path.substr(4);
            if (path[2] == '?' && is_drive(rest)) return 6;
            if (path[2] == '?' && rest.size() >= 3 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") &&
                (rest.size() == 3 || is_windows_separator(rest[3]))) {
                return rest.size() == 3 ? path.size() : share_end(path, 8);
            }
            return component_end(path, 4);
        }
        return share_end(path, 2);
    }
    return is_drive(path) ? 2 : 0;
}

#if defined(_WIN32)
bool is_path_separator(char c) noexcept { return is_windows_separator(c); }
std::size_t path_prefix_length(std::string_view path) noexcept { return windows_path_prefix_length(path); }
std::string path_in_directory(const std::string& directory, const std::string& name) {
    const bool joined = directory.empty() || is_windows_separator(directory.back()) ||
                        (directory.size() == 2 && is_drive(directory));
    return directory + (joined ? "" : "\\") + name;
}
#else
bool is_path_separator(char c) noexcept { return c == '/'; }
std::size_t path_prefix_length(std::string_view) noexcept { return 0; }
std::string path_in_directory(const std::string& directory, const std::string& name) { return directory + "/" + name; }
#endif

ParentAndName split_final_component(const std::string& path) {
    const std::size_t prefix = path_prefix_length(path);
    std::size_t separator = std::string::npos;
    for (std::size_t i = path.size(); i > prefix; --i) {
        if (is_path_separator(path[i - 1])) {
            separator = i - 1;
            break;
        }
    }
    if (separator == std::string::npos) {
        // "name", or on Windows "C:name" (in the drive's current directory) and a bare prefix.
        if (prefix == 0) return {".", path};
        const bool drive = prefix == 2 && path[1] == ':';
        return {path.substr(0, prefix) + (drive ? "." : ""), path.substr(prefix)};
    }
    // The root itself ("/" or "C:\") when the separator is the first after the prefix.
    const std::string directory = separator == prefix ? path.substr(0, prefix + 1) : path.substr(0, separator);
    return {directory, path.substr(separator + 1)};
}

}  // namespace tolvane
