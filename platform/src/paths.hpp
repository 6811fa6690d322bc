// How paths are taken apart: which characters separate components, and the prefix of a path that
// names a drive, a network share or a device rather than a directory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// The separator this system writes between path components.
#if defined(_WIN32)
inline constexpr char PATH_SEPARATOR = '\\';
#else
inline constexpr char PATH_SEPARATOR = '/';
#endif

// Whether `c` separates path components on this system: '/', and on Windows also '\\'.
bool is_path_separator(char c) noexcept;

// The length of the start of `path` that belongs to no component, without the separator after
// it: on Windows a drive ("C:"), a network share ("\\server\share"), or a device or verbatim
// prefix with what it names ("\\?\C:", "\\?\UNC\server\share", "\\.\COM1"); nothing on POSIX
// systems, whose only root is a separator.
std::size_t path_prefix_length(std::string_view path) noexcept;

// The same by Windows rules, on any system.
std::size_t windows_path_prefix_length(std::string_view path) noexcept;

// A path cut before its final component: the directory that holds the entry, and the entry's
// name. A path without a directory part is in ".", one right under the root in the root itself.
// The name is empty, "." or ".." when the path names no entry of its own (it ends in a separator,
// or it is a root, a drive or a share).
struct ParentAndName {
    std::string directory;
    std::string name;
};
ParentAndName split_final_component(const std::string& path);

// The path of the entry `name` of `directory`. On POSIX systems the two joined by '/'. On Windows
// by '\', the one separator that a "\\?\" path knows, none after a separator or a drive alone
// ("C:" gives "C:name", in the drive's current directory).
std::string path_in_directory(const std::string& directory, const std::string& name);

}  // namespace tolvane
