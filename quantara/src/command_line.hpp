// The converter's command line: options, positional arguments, numbers and mode words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dither_mode.hpp"
#include "key_mode.hpp"

namespace quantara {

struct ConvertOptions {
    std::string input_path;
    std::string output_path;
    std::uint32_t target_w = 320;
    std::uint32_t target_h = 144;
    // `dither` is the "-d" flag: true exactly when `dither_mode` is Classic. The quantizer follows
    // `dither_mode`.
    bool dither = false;
    DitherMode dither_mode = DitherMode::None;
    KeyMode key_mode = KeyMode::Alpha;
    std::uint8_t threshold = 10;
    bool nearest = false;
    // Turn the decoded picture upright as its file says ("--no-orient" clears it).
    bool orient = true;
};

// The usage text, one entry a line, for standard error.
inline constexpr std::array<std::string_view, 6> USAGE_LINES = {
    "Usage: quantara <input_image> <output.pix> [target_w] [target_h] [options]",
    "Options:",
    "  -d, --dither             Enable Floyd-Steinberg error diffusion",
    "  -t, --transparent <mode> Key mode: 'alpha', 'black', 'white', or 'none'",
    "  --threshold <N>          Key tolerance 0..255 (default: 10)",
    "  -n, --nearest            Use Nearest Neighbor scaling instead of Lanczos3",
};

// A command line that the usage text alone does not explain: `what()` is the line to print before
// the usage text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings from `arguments` (the program's name first), or none when fewer than two
// positional arguments were given, in which case the caller shows the usage text. Throws
// UsageError for a "--dither-mode" word that names no mode, or one with no word after it.
std::optional<ConvertOptions> parse_command_line(const std::vector<std::string>& arguments);

// An unsigned decimal number: an optional single "+", then one or more digits and nothing else,
// no larger than `max`. Anything else gives none.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) noexcept;

// The key mode for a mode word, compared after lower-casing: "black", "white" and "none" name
// their modes, every other word gives Alpha.
KeyMode parse_key_mode(std::string_view word);

// `word` (valid UTF-8) lower-cased as far as comparing it with ASCII words needs: every
// character whose lower-case form holds an ASCII letter is replaced by that form (A-Z, U+212A
// KELVIN SIGN to "k", U+0130 to "i" and U+0307); every other character is kept, as its lower-case
// form is not ASCII and cannot make the word equal to an ASCII one.
std::string lower_case_for_matching(std::string_view word);

}  // namespace quantara
