// The converter's command line: options, positional arguments, numbers and mode words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parsing.hpp"
#include "quantara/dither_mode.hpp"
#include "quantara/key_mode.hpp"
#include "quantara/placement.hpp"
#include "quantara/tone_settings.hpp"
#include "quantara/window.hpp"

namespace quantara {

// The general readers of words and numbers, which quantara's options use.
using tolvane::lower_case_for_matching;
using tolvane::parse_unsigned;

inline constexpr std::uint32_t DEFAULT_TARGET_W = 320;
inline constexpr std::uint32_t DEFAULT_TARGET_H = 144;
inline constexpr std::uint8_t DEFAULT_THRESHOLD = 10;

struct ConvertOptions {
    std::string input_path;
    std::string output_path;
    std::uint32_t target_w = DEFAULT_TARGET_W;
    std::uint32_t target_h = DEFAULT_TARGET_H;
    // `dither` is the "-d" flag: true exactly when `dither_mode` is Classic. The quantizer follows
    // `dither_mode`.
    bool dither = false;
    DitherMode dither_mode = DitherMode::None;
    KeyMode key_mode = KeyMode::Alpha;
    std::uint8_t threshold = DEFAULT_THRESHOLD;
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

// Every option quantara reads, named once for quantara's command line and for the programs that
// take the same options (tolvane preview). The fixed options come first: quantara reads them
// leniently (an unknown key mode word is alpha, a bad threshold the default). The steering options
// follow, from NoOrient on: they are strict, a malformed or missing value being a UsageError of one
// line that names the option and what it accepts (`accepts`), without the usage text.
enum class OptionKind : std::uint8_t {
    Dither,
    DitherMode,
    Transparent,
    Threshold,
    Nearest,
    NoOrient,
    Crop,
    Gravity,
    Focus,
    Fit,
    Border,
    Brightness,
    Contrast,
    Saturation,
    Gamma,
};

struct OptionSpec {
    OptionKind kind;
    std::string_view name;
    std::string_view alias;       // the short form, empty for none
    std::string_view value_name;  // how help texts name the value ("MODE", "N"); empty for a flag
    std::string_view help;        // what the option does, as help texts show it; "\n" continues it
    std::string_view accepts;     // what a steering option's value may be; empty for a flag

    constexpr bool takes_value() const noexcept { return !value_name.empty(); }
};

// The one description of each option: tolvane's help texts and the bash completions are made
// from this table, and the manual page is checked against it.
inline constexpr std::array<OptionSpec, 15> OPTIONS = {{
    {OptionKind::Dither, "--dither", "-d", "", "Floyd-Steinberg error diffusion (--dither-mode classic)", ""},
    {OptionKind::DitherMode, "--dither-mode", "", "MODE", "none, classic, linear or ordered (default none)", ""},
    {OptionKind::Transparent, "--transparent", "-t", "MODE", "key mode: alpha (default), black, white or none", ""},
    {OptionKind::Threshold, "--threshold", "", "N", "key tolerance 0 to 255 (default 10)", ""},
    {OptionKind::Nearest, "--nearest", "-n", "", "nearest-neighbour scaling instead of Lanczos", ""},
    {OptionKind::NoOrient, "--no-orient", "", "", "keep the stored layout (no turning upright by orientation)", ""},
    {OptionKind::Crop, "--crop", "", "X,Y,W,H", "work on this rectangle of the upright picture only",
     "X,Y,W,H in whole pixels of the upright picture, W and H at least 1, such as 0,0,640,288"},
    {OptionKind::Gravity, "--gravity", "", "WORD",
     "what the aspect crop keeps: centre, north, south, east, west,\n"
     "northwest, northeast, southwest, southeast or attention",
     "centre, north, south, east, west, northwest, northeast, southwest, southeast or attention"},
    {OptionKind::Focus, "--focus", "", "X,Y", "centre the crop on this point (fractions 0 to 1)",
     "X,Y as fractions of the width and height from 0 to 1, such as 0.5,0.3"},
    {OptionKind::Fit, "--fit", "", "", "scale the whole picture inside the target, no crop", ""},
    {OptionKind::Border, "--border", "", "N", "the palette index around a fitted picture (0 to 15, default 0)",
     "a palette index from 0 to 15"},
    {OptionKind::Brightness, "--brightness", "", "P", "brightness in percent (100 leaves it unchanged)",
     "a percentage from 0 to 1000 (100 leaves it unchanged)"},
    {OptionKind::Contrast, "--contrast", "", "P", "contrast in percent (100 leaves it unchanged)",
     "a percentage from 0 to 1000 (100 leaves it unchanged)"},
    {OptionKind::Saturation, "--saturation", "", "P", "saturation in percent (100 leaves it unchanged)",
     "a percentage from 0 to 1000 (100 leaves it unchanged)"},
    {OptionKind::Gamma, "--gamma", "", "G", "gamma above 0, at most 10 (1 leaves it unchanged)",
     "a number above 0, at most 10 (1 leaves it unchanged)"},
}};

// The words the value of `option` may be, as completions offer them: the mode words, the gravity
// words, the palette indices of --border; none for a number or a point.
std::vector<std::string> value_words(const OptionSpec& option);

constexpr bool is_steering(OptionKind kind) noexcept { return kind >= OptionKind::NoOrient; }

// The option of OPTIONS whose name or alias is `word` exactly, or null.
const OptionSpec* find_option(std::string_view word) noexcept;

// Sets the steering option `option` from `value` (ignored for a flag) in `options`; throws
// UsageError (one line) for a malformed value.
void apply_steering_option(const OptionSpec& option, std::string_view value, ConvertOptions& options);

// "none, classic, linear or ordered": the dither mode words as messages list them.
std::string dither_mode_list();

// "alpha, black, white or none": the key mode words as messages list them.
std::string key_mode_list();

// A decimal number: digits with an optional fraction (".5", "2", "0.25"; no sign, no exponent).
std::optional<double> parse_decimal(std::string_view text) noexcept;

// The settings from `arguments` (the program's name first), or none when fewer than two
// positional arguments were given, in which case the caller shows the usage text. Throws
// UsageError for a "--dither-mode" word that names no mode, or one with no word after it, and for
// a malformed or missing value of a steering option.
std::optional<ConvertOptions> parse_command_line(const std::vector<std::string>& arguments);

// The key mode for a mode word, compared after lower-casing: "black", "white" and "none" name
// their modes, every other word gives Alpha.
KeyMode parse_key_mode(std::string_view word);

}  // namespace quantara
