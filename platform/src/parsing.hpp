// Reading words and numbers of a command line, shared by the programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// An unsigned decimal number: an optional single "+", then one or more digits and nothing else,
// no larger than `max`. Anything else gives none.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) noexcept;

// `word` (valid UTF-8) lower-cased as far as comparing it with ASCII words needs: every
// character whose lower-case form holds an ASCII letter is replaced by that form (A-Z, U+212A
// KELVIN SIGN to "k", U+0130 to "i" and U+0307); every other character is kept, as its lower-case
// form is not ASCII and cannot make the word equal to an ASCII one.
std::string lower_case_for_matching(std::string_view word);

}  // namespace tolvane
