#include "entry_names.hpp"

#include <windows.h>

#include "wide.hpp"

namespace tolvane {

bool same_entry_name(std::string_view a, std::string_view b) {
    // Compared as NTFS compares names: each UTF-16 unit by its upper case, with no locale's rules.
    const std::wstring wide_a = windows::widen(a);
    const std::wstring wide_b = windows::widen(b);
    return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                  static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace tolvane
