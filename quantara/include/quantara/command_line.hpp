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
#include "placement.hpp"
#include "tone.hpp"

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

    // Options beside the fixed ones; each default leaves the conversion as it is without them.
    bool orient = true;                // false ("--no-orient"): the picture as stored, not turned upright
    std::optional<Window> crop;        // "--crop": the part of the upright picture to work on
    Gravity gravity = Gravity::Centre; // "--gravity" and "--focus": what the aspect crop keeps
    FocusPoint focus;                  // the point Gravity::Focus centres on
    bool fit = false;                  // "--fit": the whole picture inside the target, no crop
    std::uint8_t border = 0;           // "--border": the index around a fitted picture
    ToneSettings tone;                 // "--brightness", "--contrast", "--saturation", "--gamma"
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

// A command line that the usage text alone does not explain: `what()` is the line to print, and
// the usage text follows it when `shows_usage`.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& line, bool shows_usage = true)
        : std::runtime_error(line), shows_usage_(shows_usage) {}
    bool shows_usage() const noexcept { return shows_usage_; }

private:
    bool shows_usage_;
};

// The options beside the fixed ones. They are strict: a malformed or missing value is a UsageError
// of one line that names the option and what it accepts (`accepts`), without the usage text.
struct SteeringOption {
    std::string_view name;
    bool takes_value;
    std::string_view accepts;  // what the value may be; empty for a flag
};
inline constexpr std::array<SteeringOption, 10> STEERING_OPTIONS = {{
    {"--no-orient", false, ""},
    {"--crop", true, "X,Y,W,H in whole pixels of the upright picture, W and H at least 1, such as 0,0,640,288"},
    {"--gravity", true, "centre, north, south, east, west, northwest, northeast, southwest, southeast or attention"},
    {"--focus", true, "X,Y as fractions of the width and height from 0 to 1, such as 0.5,0.3"},
    {"--fit", false, ""},
    {"--border", true, "a palette index from 0 to 15"},
    {"--brightness", true, "a percentage from 0 to 1000 (100 leaves it unchanged)"},
    {"--contrast", true, "a percentage from 0 to 1000 (100 leaves it unchanged)"},
    {"--saturation", true, "a percentage from 0 to 1000 (100 leaves it unchanged)"},
    {"--gamma", true, "a number above 0, at most 10 (1 leaves it unchanged)"},
}};

// The option of STEERING_OPTIONS called `name` exactly, or null.
const SteeringOption* find_steering_option(std::string_view name) noexcept;

// Sets `option` from `value` (ignored for a flag) in `options`; throws UsageError (one line) for a
// malformed value.
void apply_steering_option(const SteeringOption& option, std::string_view value, ConvertOptions& options);

// A decimal number: digits with an optional fraction (".5", "2", "0.25"; no sign, no exponent).
std::optional<double> parse_decimal(std::string_view text) noexcept;

// The settings from `arguments` (the program's name first), or none when fewer than two
// positional arguments were given, in which case the caller shows the usage text. Throws
// UsageError for a "--dither-mode" word that names no mode, or one with no word after it, and for
// a malformed or missing value of a steering option.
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
