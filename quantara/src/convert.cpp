#include "convert.hpp"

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
    line += options.dither ? ", dither=true" : ", dither=false";
    line += ", trans=";
    line += key_mode_name(options.key_mode);
    line += ")";
    return line;
}

void run_conversion(const ConvertOptions& options) {
    // The file's header holds 16-bit sizes: refuse a larger target before any work is done.
    if (options.target_w > PIX4_MAX_SIZE || options.target_h > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Target size too large: " + std::to_string(options.target_w) + "x" +
                                   std::to_string(options.target_h) + " pixels (a .pix file holds at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }

    RgbaPicture final_picture;
    {
        // The decoded picture and its cuts are released as soon as the final picture exists.
        const Picture loaded = load_picture(options.input_path);
        const Picture trimmed =
            options.key_mode == KeyMode::None ? loaded : trim_to_content(loaded, options.key_mode, options.threshold);
        const Picture cropped = crop_to_aspect(trimmed, options.target_w, options.target_h);
        final_picture = scale_to_target(cropped, options.target_w, options.target_h,
                                        options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3);
    }
    const KeyMask mask = compute_key_mask(final_picture, options.key_mode, options.threshold);
    const IndexBuffer indices = quantize_picture(final_picture, options.key_mode, mask, options.dither);

    // The file stays open until the summary line is out.
    const tolvane::OutputFile file =
        write_pix4_file(options.output_path, final_picture.width, final_picture.height, indices);
    tolvane::print_out(summary_line(options));
}

}  // namespace quantara
