#include "convert.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "aspect.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "keying.hpp"
#include "load_picture.hpp"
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

// The scaled picture from the decoder's rows (`source` is left open), or none when the whole
// picture is needed.
std::optional<RgbaPicture> scale_from_rows(const ConvertOptions& options, ResampleFilter filter,
                                           std::unique_ptr<RowSource>& source) {
    if (options.key_mode != KeyMode::None && options.key_mode != KeyMode::Alpha) return std::nullopt;
    source = open_picture_rows(options.input_path);
    // Alpha keying trims a picture with alpha to its content: that needs the whole picture.
    if (!source || (options.key_mode == KeyMode::Alpha && source->layout().has_alpha())) return std::nullopt;
    return as_load_failure([&] {
        RgbaPicture scaled = crop_and_scale(*source, options.target_w, options.target_h, filter);
        // The rest of the file is read and checked as the whole decode does.
        source->finish();
        return scaled;
    });
}

}  // namespace

namespace {

// The file's header holds 16-bit sizes: a larger target is refused before any work is done.
void check_target_size(const ConvertOptions& options) {
    if (options.target_w > PIX4_MAX_SIZE || options.target_h > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Target size too large: " + std::to_string(options.target_w) + "x" +
                                   std::to_string(options.target_h) + " pixels (a .pix file holds at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }
}

ResampleFilter filter_of(const ConvertOptions& options) {
    return options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
}

// The aspect crop of a cw × ch rectangle at (x, y) of the upright picture, as a window of it.
Window aspect_window(std::uint32_t x, std::uint32_t y, std::uint32_t cw, std::uint32_t ch,
                     const ConvertOptions& options) {
    const AspectCrop crop = aspect_crop(cw, ch, options.target_w, options.target_h);
    if (!crop.cuts) return {x, y, cw, ch};
    return {x + crop.x, y + crop.y, crop.width, crop.height};
}

Window whole_target(const ConvertOptions& options) { return {0, 0, options.target_w, options.target_h}; }

}  // namespace

// ---- The conversion interface over today's stages: the upright picture is the decoded one, and
// the window is the trim followed by the centred aspect crop. ----

Picture load_upright_picture(const ConvertOptions& options) { return load_picture(options.input_path); }

FinalPicture prepare_final_picture(const Picture& upright, const ConvertOptions& options) {
    check_target_size(options);
    FinalPicture result;
    Window trimmed{0, 0, upright.width(), upright.height()};
    if (options.key_mode != KeyMode::None) {
        if (const auto box = find_content_box(upright, options.key_mode, options.threshold)) {
            const TrimRectangle kept = trim_rectangle(*box, upright.width(), upright.height());
            trimmed = {kept.x, kept.y, kept.width, kept.height};
        }
    }
    result.window = aspect_window(trimmed.x, trimmed.y, trimmed.width, trimmed.height, options);
    const Picture cut = upright.cut(result.window.x, result.window.y, result.window.width, result.window.height);
    result.picture = scale_to_target(cut, options.target_w, options.target_h, filter_of(options));
    result.mask = compute_key_mask(result.picture, options.key_mode, options.threshold);
    result.inner = whole_target(options);
    return result;
}

// ---- End of the conversion interface. ----

FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode) {
    check_target_size(options);
    const ResampleFilter filter = filter_of(options);
    std::optional<RgbaPicture> streamed;
    std::unique_ptr<RowSource> source;
    if (mode != ReadMode::Whole) streamed = scale_from_rows(options, filter, source);
    if (!streamed) {
        // The decoded picture and its cuts are released as soon as the final picture exists.
        return prepare_final_picture(load_upright_picture(options), options);
    }
    FinalPicture result;
    result.picture = std::move(*streamed);
    result.window = aspect_window(0, 0, source->width(), source->height(), options);
    result.inner = whole_target(options);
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
