// UTF-8 checks and the escaped display of bytes that are not text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it does not start
// with one (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, or a
// sequence cut short).
std::size_t utf8_sequence_length(std::string_view text) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// Valid UTF-8 without control characters (U+0000 to U+001F, U+007F to U+009F): text that can go
// to a terminal as it is.
bool is_printable_text(std::string_view text) noexcept;

// Number of Unicode characters in valid UTF-8 text.
std::size_t utf8_length(std::string_view text) noexcept;

// `bytes` as a double-quoted display string: valid UTF-8 characters stay as they are, the quote
// and the backslash are escaped, control characters and bytes that are not text become escapes
// ("\n", "\t", "\xFF", and "\u0085" for U+0080 to U+009F).
std::string quote_bytes(std::string_view bytes);

}  // namespace tolvane
