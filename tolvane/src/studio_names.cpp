#include "studio_names.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "pak_reader.hpp"
#include "text.hpp"

namespace tolvane::tool {
namespace {

// The longest entry name most file systems take, in bytes.
constexpr std::size_t MOST_NAME_BYTES = 255;

// Characters that reorder the text around them when shown: U+061C, U+200E, U+200F, U+202A to
// U+202E and U+2066 to U+2069, as UTF-8.
constexpr std::string_view DIRECTION_MARKS[] = {
    "\xD8\x9C",     "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC",
    "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",
};

}  // namespace

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && is_valid_utf8(name);
}

bool is_output_name(std::string_view name) {
    if (!is_plain_name(name) || name.size() < 5 || name.size() > MOST_NAME_BYTES || !is_printable_text(name)) {
        return false;
    }
    if (std::any_of(std::begin(DIRECTION_MARKS), std::end(DIRECTION_MARKS),
                    [&](std::string_view mark) { return name.find(mark) != std::string_view::npos; })) {
        return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".pix";
}

std::string shown_name(std::string_view name) {
    std::string shown = display_name(name);
    for (const std::string_view mark : DIRECTION_MARKS) {
        // The code point, from the two or three bytes of its UTF-8.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(mark[i])); };
        const unsigned point = mark.size() == 2 ? (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)
                                                : (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        static constexpr char HEX[] = "0123456789ABCDEF";
        const std::string escape = {'\\', 'u', HEX[point >> 12], HEX[point >> 8 & 15], HEX[point >> 4 & 15], HEX[point & 15]};
        for (std::size_t at = 0; (at = shown.find(mark, at)) != std::string::npos; at += escape.size()) {
            shown.replace(at, mark.size(), escape);
        }
    }
    return shown;
}

}  // namespace tolvane::tool
