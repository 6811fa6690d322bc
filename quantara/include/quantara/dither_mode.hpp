// How the quantizer spreads each pixel's colour error, chosen with "--dither-mode" ("-d" is
// `Classic`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quantara {

enum class DitherMode : std::uint8_t {
    None,     // each pixel gets the entry nearest to its own colour
    Classic,  // Floyd-Steinberg on the 8-bit values, error unclamped, every row left to right
    Linear,   // Floyd-Steinberg in linear light, serpentine, working colour clamped
    Ordered,  // 8x8 Bayer pattern over a per-pixel list of candidate entries, in linear light
};

// Every mode, in the order the help and the error message list them.
inline constexpr std::array<DitherMode, 4> DITHER_MODES = {DitherMode::None, DitherMode::Classic, DitherMode::Linear,
                                                           DitherMode::Ordered};

// The mode's word on the command line: "none", "classic", "linear" or "ordered".
constexpr std::string_view dither_mode_word(DitherMode mode) noexcept {
    switch (mode) {
        case DitherMode::Classic: return "classic";
        case DitherMode::Linear: return "linear";
        case DitherMode::Ordered: return "ordered";
        case DitherMode::None: break;
    }
    return "none";
}

// The mode a word names, compared after lower-casing; none for any other word.
std::optional<DitherMode> parse_dither_mode(std::string_view word);

}  // namespace quantara
