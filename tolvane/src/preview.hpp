// tolvane preview: a picture converted exactly as quantara converts it, in memory, and shown as a
// PNG in the palette's colours; or the reference beside every dither mode.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "convert.hpp"
#include "pix4_writer.hpp"

namespace tolvane::tool {

// quantara's settings for a conversion of `input` with `settings`.
quantara::ConvertOptions convert_options(const std::string& input, const ConversionSettings& settings);

// Pixels of the grey stripe between two panels of a comparison, before scaling.
inline constexpr std::uint32_t COMPARE_GAP = 4;

// The comparison, left to right: the reference (the final picture before quantizing, its
// see-through pixels in the colour of index 0), then the result of each mode of
// quantara::DITHER_MODES in that order, each panel `scale` times enlarged, with COMPARE_GAP ×
// `scale` grey (808080) columns between panels.
struct Comparison {
    std::uint32_t width = 0;        // of the whole picture, scaled
    std::uint32_t height = 0;       // scaled
    std::uint32_t panel_width = 0;  // scaled
    std::uint32_t gap = 0;          // scaled
    // Makes row `y` of the comparison (3 bytes a pixel).
    void make_row(std::uint32_t y, std::span<std::uint8_t> row) const;

    quantara::RgbaPicture reference;  // quantara::shown_picture of the final picture
    std::vector<quantara::IndexBuffer> results;  // one per dither mode
    std::uint32_t scale = 1;
};

// Writes the PNG and prints one summary line (on standard error when the PNG goes to standard
// output). Throws tolvane::Failure: quantara's own messages and statuses for a picture that
// cannot be converted; those of view for the output.
int run_preview(const PreviewCommand& command);

}  // namespace tolvane::tool
