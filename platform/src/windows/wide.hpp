// Between the UTF-8 text of the interfaces and the UTF-16 text of the wide-character Win32
// functions. Only the Windows side includes this.
#pragma once

#include <string>
#include <string_view>

#include "text.hpp"

namespace tolvane::windows {

inline std::wstring widen(std::string_view text) {
    const std::u16string wide = utf16_from_utf8(text);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string narrow(std::wstring_view text) {
    return utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A path for the wide-character file functions: long paths (which the plain forms limit to 260
// characters) are made absolute and given the "\\?\" prefix ("\\?\UNC\" for a network share),
// which also turns off the system's rewriting of the name, so the full path is resolved first.
// Paths that already carry a "\\?\" or "\\.\" prefix stay as they are.
std::wstring system_path(std::string_view path);

// `path` made absolute, in its "\\?\" form ("\\?\UNC\" for a network share), whatever its
// length. Throws IoError when the system cannot make it absolute.
std::wstring absolute_verbatim_path(std::string_view path);

// "<system message> (os error N)" for the thread's last error.
std::string describe_last_error();

}  // namespace tolvane::windows
