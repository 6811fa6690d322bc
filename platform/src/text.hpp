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

// UTF-16 text (as Windows names files and passes arguments) as UTF-8. A lone surrogate, which
// UTF-8 cannot hold, is kept as its own three-byte form (the way of WTF-8): the result is then not
// valid UTF-8, and quote_bytes shows the surrogate as "\xED\xA0\x80" and the like.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 text as UTF-16; each byte that is not part of a well-formed sequence becomes U+FFFD,
// except the three-byte forms of surrogates, which come back as the surrogates themselves (so
// that a name read with utf8_from_utf16 names the same file again).
std::u16string utf16_from_utf8(std::string_view text);

}  // namespace tolvane
