#include "entry_names.hpp"

#include <algorithm>
#include <array>

namespace tolvane {
namespace {

char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The device that `name` names on Windows: the part before the first dot, spaces at its end
// dropped, is a device's name whatever comes after it.
std::optional<std::string> device_named(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), upper);
    static constexpr std::array<std::string_view, 6> DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(DEVICES.begin(), DEVICES.end(), stem) != DEVICES.end()) return stem;
    // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits 1, 2 and 3 (U+00B9, U+00B2,
    // U+00B3) as well.
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return std::nullopt;
    const std::string_view number = std::string_view(stem).substr(3);
    const bool digit = number.size() == 1 && number[0] >= '0' && number[0] <= '9';
    const bool superscript = number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
    if (digit || superscript) return stem;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> windows_entry_name_problem(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return "name holds a control character, which Windows does not allow";
        }
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            return "name holds '" + std::string(1, c) + "', which Windows does not allow";
        }
    }
    if (const std::optional<std::string> device = device_named(name)) {
        return "name is the device " + *device + " on Windows";
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return "name ends in '" + std::string(1, name.back()) + "', which Windows drops";
    }
    return std::nullopt;
}

#if defined(_WIN32)
std::optional<std::string> entry_name_problem(std::string_view name) { return windows_entry_name_problem(name); }
#else
std::optional<std::string> entry_name_problem(std::string_view) { return std::nullopt; }
#endif

}  // namespace tolvane
