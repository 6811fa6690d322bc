/*
 * Converts a picture in memory and writes it as a PNG: either one result in the palette's colours,
 * or the reference beside the result of each dither mode. run_preview plans the output, prepares
 * the final picture once and quantizes it as often as needed. A single result is packed into
 * ".pix" rows and handed to the writer as a view; a comparison fills a Comparison, whose make_row
 * the PNG writer calls for one row after another. The summary line comes last, so a write that
 * throws prints none.
 */
#include "preview.hpp"

#include <algorithm>
#include <bit>

#include "failure.hpp"
#include "pak_reader.hpp"
#include "palette.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"
#include "safe_output.hpp"
#include "view.hpp"
#include "wording.hpp"

namespace tolvane::tool {
namespace {

constexpr std::uint8_t GAP_GREY = 0x80;

// Lower-cases ASCII letters only, 'A' (65) to 'a' (97), so the result does not depend on the
// locale.
std::string key_word(quantara::KeyMode mode) {
    std::string word(quantara::key_mode_name(mode));
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    return word;
}

}  // namespace

quantara::ConvertOptions convert_options(const std::string& input, const ConversionSettings& settings) {
    quantara::ConvertOptions options = settings;
    options.input_path = input;
    // This flag has to agree with dither_mode; run_preview sets the two together again for each
    // mode it compares.
    options.dither = settings.dither_mode == quantara::DitherMode::Classic;
    return options;
}

// `row` must hold width × 3 bytes. Panel 0 is the reference, panel n is results[n - 1]. With 3
// source pixels at scale 2, panel_width is 6 and gap is 8: panel 1 starts at column 14, byte 42,
// and its column 5 shows source column 5 / 2 = 2.
void Comparison::make_row(std::uint32_t y, std::span<std::uint8_t> row) const {
    const quantara::RgbaPicture& picture = reference;
    const std::uint32_t source_y = y / scale;
    // The panels overwrite everything but the gaps, so filling the whole row first is all the gaps
    // need.
    std::fill(row.begin(), row.end(), GAP_GREY);
    for (std::size_t panel = 0; panel <= results.size(); ++panel) {
        std::uint8_t* out = row.data() + panel * (std::size_t{panel_width} + gap) * 3;
        for (std::uint32_t x = 0; x < panel_width; ++x, out += 3) {
            const std::size_t pixel = std::size_t{source_y} * picture.width + x / scale;
            // Any alpha other than 0 shows the stored colour as it is, without blending.
            if (panel == 0 && picture.pixels[pixel * 4 + 3] != 0) {
                std::copy_n(&picture.pixels[pixel * 4], 3, out);
                continue;
            }
            // See-through pixels of the reference show as index 0, as in every result.
            const quantara::PaletteColour colour = quantara::PALETTE[panel == 0 ? 0 : results[panel - 1][pixel] & 0x0F];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
        }
    }
}

int run_preview(const PreviewCommand& command) {
    // The output is checked first: a conversion is not wasted on an output that must not be written.
    const OutputPlan plan = plan_output(command.output, command.input, command.force);
    quantara::ConvertOptions options = convert_options(command.input, command.settings);
    const quantara::FinalPicture final_picture = quantara::prepare_final_picture(options);
    const std::uint32_t width = final_picture.width;
    const std::uint32_t height = final_picture.height;
    const std::string size = size_text(width, height);
    const std::string scaled = size_text(std::uint64_t{width} * command.scale, std::uint64_t{height} * command.scale);
    const std::string paths = display_name(command.input) + " -> " + display_name(command.output);

    if (!command.compare) {
        const quantara::IndexBuffer indices = quantara::quantize_final_picture(final_picture, options);
        const std::vector<std::uint8_t> rows = quantara::pack_pix4_rows(indices, width, height);
        // The view borrows `rows`, which must stay alive until the colours are counted for the
        // report.
        const Pix4View picture{width, height, rows};
        write_png_output(plan, command.output, picture, command.scale, false);
        // used_indices sets one bit per index, so the number of set bits is the number of colours:
        // indices 0, 3 and 15 give 0x8009, which counts as 3.
        print_report(plan, "Previewed " + paths + " (" + size +
                               ", dither=" + std::string(quantara::dither_mode_word(options.dither_mode)) +
                               ", trans=" + key_word(options.key_mode) + ", " +
                               std::to_string(std::popcount(used_indices(picture))) + " of 16 colours used, PNG " +
                               scaled + ")");
        return 0;
    }

    Comparison comparison;
    comparison.reference = quantara::shown_picture(final_picture);
    comparison.scale = command.scale;
    comparison.panel_width = width * command.scale;
    comparison.height = height * command.scale;
    comparison.gap = COMPARE_GAP * command.scale;
    std::string modes = "reference";
    // Only the mode and its flag change from round to round. Results and labels are added in the
    // same order, which keeps the printed "left to right" list true to the panels.
    for (const quantara::DitherMode mode : quantara::DITHER_MODES) {
        options.dither_mode = mode;
        options.dither = mode == quantara::DitherMode::Classic;
        comparison.results.push_back(quantara::quantize_final_picture(final_picture, options));
        modes += ", " + std::string(quantara::dither_mode_word(mode));
    }
    // There is one panel more than there are results, and one gap fewer than panels: 3 panels of
    // 640 with gaps of 8 make 3 × 640 + 2 × 8 = 1936 columns.
    const std::uint64_t panels = comparison.results.size() + 1;
    const std::uint64_t total_width = panels * comparison.panel_width + (panels - 1) * comparison.gap;
    // Tested on the 64-bit sum, before it is narrowed to 32 bits and before write_output is
    // called.
    if (total_width > 0x7FFFFFFF) {
        throw Failure("Cannot compare " + display_name(command.input) + ": the comparison would be " +
                          std::to_string(total_width) + " pixels wide, more than a PNG holds",
                      INVALID_STATUS);
    }
    comparison.width = static_cast<std::uint32_t>(total_width);
    write_output(plan, command.output, [&](ByteSink& sink) {
        try {
            write_rgb_png(
                comparison.width, comparison.height,
                [&comparison](std::uint32_t y, std::span<std::uint8_t> row) { comparison.make_row(y, row); }, sink);
        } catch (const PngError& error) {
            // A failed write arrives as the sink's own exception and passes this handler by; only
            // libspng's errors are reworded.
            throw Failure("Failed to write '" + display_name(command.output) + "': " + error.what(), FATAL_STATUS);
        }
    });
    print_report(plan, "Compared " + paths + " (" + size + "; left to right: " + modes + "; PNG " +
                           size_text(comparison.width, comparison.height) + ")");
    return 0;
}

}  // namespace tolvane::tool
