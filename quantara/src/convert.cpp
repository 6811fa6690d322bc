#include "convert.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "aspect.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "keying.hpp"
#include "load_picture.hpp"
#include "orientation.hpp"
#include "pix4_writer.hpp"
#include "quantize.hpp"

namespace quantara {

std::string summary_line(const ConvertOptions& options) {
    std::string line = "Converted ";
    line += options.input_path;
    line += " -> ";
    line += options.output_path;
    line += " (" + std::to_string(options.target_w) + "x" + std::to_string(options.target_h);
    line += ", dither=";
    switch (options.dither_mode) {
        case DitherMode::None: line += "false"; break;
        case DitherMode::Classic: line += "true"; break;
        default: line += dither_mode_word(options.dither_mode); break;
    }
    line += ", trans=";
    line += key_mode_name(options.key_mode);
    line += ")";
    return line;
}

namespace {

// The scaled picture from the decoder's rows, or none when the whole picture is needed.
std::optional<RgbaPicture> scale_from_rows(const ConvertOptions& options, ResampleFilter filter) {
    if (options.key_mode != KeyMode::None && options.key_mode != KeyMode::Alpha) return std::nullopt;
    std::unique_ptr<RowSource> source = open_picture_rows(options.input_path);
    // Alpha keying trims a picture with alpha to its content: that needs the whole picture.
    if (!source || (options.key_mode == KeyMode::Alpha && source->layout().has_alpha())) return std::nullopt;
    // A picture stored mirrored left to right is mirrored a row at a time; the other turns need
    // rows from the bottom first or columns as rows: the whole picture.
    const std::uint8_t orientation = options.orient ? source->orientation() : ORIENT_AS_STORED;
    if (orientation >= ORIENT_ROTATE_180 && orientation <= ORIENT_ROTATE_CCW) return std::nullopt;
    return as_load_failure([&] {
        RgbaPicture scaled;
        if (orientation == ORIENT_MIRROR_LEFT_RIGHT) {
            MirroredRows mirrored(*source);
            scaled = crop_and_scale(mirrored, options.target_w, options.target_h, filter);
        } else {
            scaled = crop_and_scale(*source, options.target_w, options.target_h, filter);
        }
        // The rest of the file is read and checked as the whole decode does.
        source->finish();
        return scaled;
    });
}

}  // namespace

FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode) {
    // The file's header holds 16-bit sizes: refuse a larger target before any work is done.
    if (options.target_w > PIX4_MAX_SIZE || options.target_h > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Target size too large: " + std::to_string(options.target_w) + "x" +
                                   std::to_string(options.target_h) + " pixels (a .pix file holds at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }
    const ResampleFilter filter = options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;

    FinalPicture result;
    std::optional<RgbaPicture> streamed;
    if (mode != ReadMode::Whole) streamed = scale_from_rows(options, filter);
    if (streamed) {
        result.picture = std::move(*streamed);
    } else {
        // The decoded picture and its cuts are released as soon as the final picture exists; the
        // picture as stored as soon as it is turned upright.
        const Picture loaded = [&] {
            Picture stored = load_picture(options.input_path);
            if (!options.orient) return stored;
            return as_load_failure([&] { return apply_orientation(stored, stored.orientation()); });
        }();
        const Picture trimmed =
            options.key_mode == KeyMode::None ? loaded : trim_to_content(loaded, options.key_mode, options.threshold);
        const Picture cropped = crop_to_aspect(trimmed, options.target_w, options.target_h);
        result.picture = scale_to_target(cropped, options.target_w, options.target_h, filter);
    }
    result.mask = compute_key_mask(result.picture, options.key_mode, options.threshold);
    return result;
}

IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options) {
    return quantize_picture(final_picture.picture, options.key_mode, final_picture.mask, options.dither_mode);
}

void run_conversion(const ConvertOptions& options) {
    const FinalPicture final_picture = prepare_final_picture(options);
    const IndexBuffer indices = quantize_final_picture(final_picture, options);

    // The file stays open until the summary line is out.
    const tolvane::OutputFile file =
        write_pix4_file(options.output_path, final_picture.picture.width, final_picture.picture.height, indices);
    tolvane::print_out(summary_line(options));
}

}  // namespace quantara
