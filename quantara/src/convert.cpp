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

// A decoder's rows whose failures are load_picture's. The stages that read them fail as they
// do on a whole picture: memory the resampler cannot have is the program's own failure, not the
// picture's, whichever way the picture was read.
class LoadedRows final : public RowSource {
public:
    explicit LoadedRows(RowSource& source) noexcept
        : RowSource(source.width(), source.height(), source.layout()), source_(source) {}

    RowBlock rows(std::uint32_t y, std::uint32_t count) override {
        return as_load_failure([&] { return source_.rows(y, count); });
    }
    void finish() override {
        as_load_failure([&] { source_.finish(); });
    }

private:
    RowSource& source_;
};

// The scaled picture from the decoder's rows, or none when the whole picture is needed.
std::optional<RgbaPicture> scale_from_rows(const ConvertOptions& options, ResampleFilter filter) {
    if (options.key_mode != KeyMode::None && options.key_mode != KeyMode::Alpha) return std::nullopt;
    std::unique_ptr<RowSource> source = open_picture_rows(options.input_path);
    // Alpha keying trims a picture with alpha to its content: that needs the whole picture.
    if (!source || (options.key_mode == KeyMode::Alpha && source->layout().has_alpha())) return std::nullopt;
    LoadedRows rows(*source);
    RgbaPicture scaled = crop_and_scale(rows, options.target_w, options.target_h, filter);
    // The rest of the file is read and checked as the whole decode does.
    rows.finish();
    return scaled;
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
        // The decoded picture and its cuts are released as soon as the final picture exists.
        const Picture loaded = load_picture(options.input_path);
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
