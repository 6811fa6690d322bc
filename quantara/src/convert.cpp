#include "convert.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "aspect.hpp"
#include "attention.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "keying.hpp"
#include "load_picture.hpp"
#include "orientation.hpp"
#include "palette.hpp"
#include "pix4_writer.hpp"
#include "placement.hpp"
#include "quantize.hpp"
#include "tone.hpp"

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

// The file's header holds 16-bit sizes: a larger target is refused before any work is done.
void check_target_size(const ConvertOptions& options) {
    if (options.target_w > PIX4_MAX_SIZE || options.target_h > PIX4_MAX_SIZE) {
        throw tolvane::Failure("Target size too large: " + std::to_string(options.target_w) + "x" +
                                   std::to_string(options.target_h) + " pixels (a .pix file holds at most 65535x65535)",
                               tolvane::FATAL_STATUS);
    }
}

// Whether the explicit crop, if any, lies inside a width × height upright picture.
bool crop_fits(const ConvertOptions& options, std::uint32_t width, std::uint32_t height) {
    if (!options.crop) return true;
    const Window crop = *options.crop;
    return std::uint64_t{crop.x} + crop.width <= width && std::uint64_t{crop.y} + crop.height <= height;
}

// The explicit crop of a width × height upright picture, or all of it. A crop that does not lie
// inside the picture is a usage error: the picture's size is known only now.
Window explicit_crop(const ConvertOptions& options, std::uint32_t width, std::uint32_t height) {
    if (!options.crop) return {0, 0, width, height};
    const Window crop = *options.crop;
    if (!crop_fits(options, width, height)) {
        throw tolvane::Failure("Invalid --crop " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                                   std::to_string(crop.width) + "," + std::to_string(crop.height) +
                                   ": it must lie inside the upright picture of " + std::to_string(width) + "x" +
                                   std::to_string(height) + " pixels",
                               1);
    }
    return crop;
}

// Which part of a width × height picture (after the explicit crop and the trim) is scaled, and
// where the result stands in the final picture. Attention reads the picture's rows through
// `rows`, which the caller gives for that gravity.
struct Plan {
    Window window;
    Window inner;
};
Plan plan_for(std::uint32_t width, std::uint32_t height, const ConvertOptions& options, const RowReader* rows) {
    const std::uint32_t target_w = options.target_w;
    const std::uint32_t target_h = options.target_h;
    if (options.fit) return {{0, 0, width, height}, fit_window(width, height, target_w, target_h, options.gravity)};
    Window window = place_window(width, height, target_w, target_h, options.gravity, options.focus);
    if (options.gravity == Gravity::Attention && (window.width != width || window.height != height)) {
        const WindowPosition position = attention_position(width, height, window.width, window.height, *rows);
        window.x = position.x;
        window.y = position.y;
    }
    return {window, {0, 0, target_w, target_h}};
}

// Whether trimming by the key reads the picture's content: not under None, nor under Alpha on a
// picture without alpha, which is content all over.
bool trim_scans(const ConvertOptions& options, Layout layout) {
    return options.key_mode != KeyMode::None && !(options.key_mode == KeyMode::Alpha && !layout.has_alpha());
}

// Whether an orientation needs the bottom row first or columns as rows (3 to 8).
bool turns(std::uint8_t orientation) { return orientation >= ORIENT_ROTATE_180 && orientation <= ORIENT_ROTATE_CCW; }

// The stored picture turned upright, unless `options.orient` is false. Turning is a picture
// operation like the resampler: memory it cannot have is the program's own failure. The picture
// as stored goes as soon as it is turned.
Picture upright_of(Picture stored, const ConvertOptions& options) {
    if (!options.orient) return stored;
    return apply_orientation(stored, stored.orientation());
}

// Whether the conversion needs the whole picture before it can place the crop window.
bool needs_whole_picture(const ConvertOptions& options) {
    return !options.fit && options.gravity == Gravity::Attention;
}

// The final picture from the scaled one: keyed, toned and, when fitting, set into the border.
FinalPicture finish(RgbaPicture scaled, Window window, Window inner, const ConvertOptions& options) {
    FinalPicture result;
    result.window = window;
    result.inner = inner;
    result.border = options.border;
    KeyMask mask = compute_key_mask(scaled, options.key_mode, options.threshold);
    if (!options.tone.neutral()) apply_tone(scaled, options.tone);
    if (!options.fit) {
        result.picture = std::move(scaled);
        result.mask = std::move(mask);
        return result;
    }
    // The border: the colour of its entry, opaque, and see-through when it is index 0.
    const PaletteColour colour = PALETTE[options.border & 0x0F];
    const std::size_t count = std::size_t{options.target_w} * options.target_h;
    result.picture.width = options.target_w;
    result.picture.height = options.target_h;
    result.picture.pixels.resize(count * 4);
    for (std::size_t n = 0; n < count; ++n) {
        std::uint8_t* p = &result.picture.pixels[n * 4];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = 255;
    }
    result.mask.assign(count, options.border == 0 ? 1 : 0);
    for (std::uint32_t y = 0; y < inner.height; ++y) {
        const std::size_t to = (std::size_t{inner.y} + y) * options.target_w + inner.x;
        const std::size_t from = std::size_t{y} * inner.width;
        std::copy_n(scaled.pixels.begin() + static_cast<std::ptrdiff_t>(from * 4), std::size_t{inner.width} * 4,
                    result.picture.pixels.begin() + static_cast<std::ptrdiff_t>(to * 4));
        std::copy_n(mask.begin() + static_cast<std::ptrdiff_t>(from), inner.width,
                    result.mask.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return result;
}

// The scaled size of a plan: the target, or the room of a fitted picture.
std::pair<std::uint32_t, std::uint32_t> scaled_size(const Plan& plan, const ConvertOptions& options) {
    if (options.fit) return {plan.inner.width, plan.inner.height};
    return {options.target_w, options.target_h};
}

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

// The stored pixel that shows at (u, v) of the upright picture, for a stored picture of
// `width` × `height` turned by `orientation` (3 to 8).
std::pair<std::uint32_t, std::uint32_t> stored_pixel(std::uint32_t u, std::uint32_t v, std::uint8_t orientation,
                                                     std::uint32_t width, std::uint32_t height) {
    switch (orientation) {
        case ORIENT_ROTATE_180: return {width - 1 - u, height - 1 - v};
        case ORIENT_MIRROR_TOP_BOTTOM: return {u, height - 1 - v};
        case ORIENT_TRANSPOSE: return {v, u};
        case ORIENT_ROTATE_CW: return {v, height - 1 - u};
        case ORIENT_TRANSVERSE: return {width - 1 - v, height - 1 - u};
        default: return {width - 1 - v, u};  // ORIENT_ROTATE_CCW
    }
}

// The rectangle of the stored picture that shows as `window` of the upright one.
Window stored_window(Window window, std::uint8_t orientation, std::uint32_t width, std::uint32_t height) {
    if (window.width == 0 || window.height == 0) return {};
    const auto [x0, y0] = stored_pixel(window.x, window.y, orientation, width, height);
    const auto [x1, y1] = stored_pixel(window.x + window.width - 1, window.y + window.height - 1, orientation, width, height);
    return {std::min(x0, x1), std::min(y0, y1), (x0 > x1 ? x0 - x1 : x1 - x0) + 1, (y0 > y1 ? y0 - y1 : y1 - y0) + 1};
}

// The final picture of a picture stored turned (orientation 3 to 8), from its rows: only the
// stored rectangle that shows as the window is kept, and only it is turned, which gives the
// window of the picture turned whole.
FinalPicture final_from_turned_rows(RowSource& source, std::uint8_t orientation, const ConvertOptions& options,
                                    ResampleFilter filter, const Picture* stored_picture = nullptr) {
    const bool swaps = swaps_axes(orientation);
    const std::uint32_t width = swaps ? source.height() : source.width();
    const std::uint32_t height = swaps ? source.width() : source.height();
    // A damaged file is refused before a crop outside it, as when it is decoded whole.
    if (!crop_fits(options, width, height)) source.finish();
    const Window region = explicit_crop(options, width, height);
    // Attention reads rows of the upright region, gathered from the stored picture's columns or
    // rows as the orientation says: the picture is never turned whole.
    std::vector<std::byte> gathered;
    const RowReader upright_rows = [&](std::uint32_t y, std::uint8_t* rgba) {
        const Picture& stored = *stored_picture;
        const std::size_t pixel = stored.layout().pixel_bytes();
        gathered.resize(std::size_t{region.width} * pixel);
        // Along an upright row the stored pixels lie a fixed distance apart: along a stored row or
        // down a stored column, either way.
        const auto address = [&](std::uint32_t u) {
            const auto [sx, sy] = stored_pixel(u, region.y + y, orientation, stored.width(), stored.height());
            return stored.row<std::byte>(sy) + std::size_t{sx} * pixel;
        };
        const std::byte* from = address(region.x);
        const std::ptrdiff_t step = region.width > 1 ? address(region.x + 1) - from : 0;
        std::byte* to = gathered.data();
        for (std::uint32_t x = 0; x < region.width; ++x, from += step, to += pixel) std::memcpy(to, from, pixel);
        row_to_rgba8(gathered.data(), stored.layout(), region.width, rgba);
    };
    const Plan plan = plan_for(region.width, region.height, options, stored_picture ? &upright_rows : nullptr);
    const Window window{region.x + plan.window.x, region.y + plan.window.y, plan.window.width, plan.window.height};
    const Window stored = stored_window(window, orientation, source.width(), source.height());
    Picture part;
    if (stored_picture) {
        part = stored_picture->cut(stored.x, stored.y, stored.width, stored.height);
    } else {
        part = Picture::allocate(stored.width, stored.height, source.layout());
        const std::size_t pixel_bytes = source.layout().pixel_bytes();
        for (std::uint32_t y = 0; y < stored.height && stored.width > 0; ++y) {
            const RowBlock block = source.rows(stored.y + y, 1);
            std::memcpy(part.mutable_row<std::byte>(y), block.first + std::size_t{stored.x} * pixel_bytes,
                        std::size_t{stored.width} * pixel_bytes);
        }
    }
    // The rest of the file is read and checked as the whole decode does.
    source.finish();
    const auto [scaled_w, scaled_h] = scaled_size(plan, options);
    RgbaPicture scaled = scale_to_target(apply_orientation(part, orientation), scaled_w, scaled_h, filter);
    return finish(std::move(scaled), window, plan.inner, options);
}

// The final picture from the decoder's rows, or none when the whole picture is needed.
std::optional<FinalPicture> final_from_rows(const ConvertOptions& options, ResampleFilter filter) {
    if (options.key_mode != KeyMode::None && options.key_mode != KeyMode::Alpha) return std::nullopt;
    if (needs_whole_picture(options)) return std::nullopt;
    std::unique_ptr<RowSource> source = open_picture_rows(options.input_path);
    // Alpha keying trims a picture with alpha to its content: that needs the whole picture.
    if (!source || trim_scans(options, source->layout())) return std::nullopt;
    // A picture stored mirrored left to right is mirrored a row at a time; the other turns need
    // rows from the bottom first or columns as rows: the stored part of the window is kept whole.
    const std::uint8_t orientation = options.orient ? source->orientation() : ORIENT_AS_STORED;
    LoadedRows loaded(*source);
    if (turns(orientation)) {
        return final_from_turned_rows(loaded, orientation, options, filter);
    }
    std::optional<MirroredRows> mirrored;
    if (orientation == ORIENT_MIRROR_LEFT_RIGHT) mirrored.emplace(loaded);
    RowSource& upright = mirrored ? static_cast<RowSource&>(*mirrored) : loaded;
    // A damaged file is refused before a crop outside it, as when it is decoded whole.
    if (!crop_fits(options, upright.width(), upright.height())) loaded.finish();
    const Window region = explicit_crop(options, upright.width(), upright.height());
    CroppedRows cropped(upright, region.x, region.y, region.width, region.height);
    const Plan plan = plan_for(region.width, region.height, options, nullptr);
    const auto [scaled_w, scaled_h] = scaled_size(plan, options);
    RgbaPicture scaled = crop_and_scale(cropped, plan.window, scaled_w, scaled_h, filter);
    // The rest of the file is read and checked as the whole decode does.
    loaded.finish();
    const Window window{region.x + plan.window.x, region.y + plan.window.y, plan.window.width, plan.window.height};
    return finish(std::move(scaled), window, plan.inner, options);
}

}  // namespace

Picture load_upright_picture(const ConvertOptions& options) {
    return upright_of(load_picture(options.input_path), options);
}

ScaledPicture scale_upright_picture(const Picture& upright, const ConvertOptions& options) {
    check_target_size(options);
    const ResampleFilter filter = options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
    const Window region = explicit_crop(options, upright.width(), upright.height());
    const Picture cropped = options.crop ? upright.cut(region.x, region.y, region.width, region.height) : upright;
    Window kept{0, 0, cropped.width(), cropped.height()};
    if (options.key_mode != KeyMode::None) {
        const TrimRectangle trim = content_rectangle(cropped, options.key_mode, options.threshold);
        kept = {trim.x, trim.y, trim.width, trim.height};
    }
    const Picture trimmed = cropped.cut(kept.x, kept.y, kept.width, kept.height);
    const RowReader trimmed_rows = [&](std::uint32_t y, std::uint8_t* rgba) { row_to_rgba8(trimmed, y, rgba); };
    const Plan plan = plan_for(trimmed.width(), trimmed.height(), options, &trimmed_rows);
    const auto [scaled_w, scaled_h] = scaled_size(plan, options);
    ScaledPicture result;
    {
        // The cut is released as soon as the scaled picture exists.
        const Picture window = trimmed.cut(plan.window.x, plan.window.y, plan.window.width, plan.window.height);
        result.picture = scale_to_target(window, scaled_w, scaled_h, filter);
    }
    result.window = {region.x + kept.x + plan.window.x, region.y + kept.y + plan.window.y, plan.window.width,
                     plan.window.height};
    result.inner = plan.inner;
    return result;
}

FinalPicture finish_final_picture(ScaledPicture scaled, const ConvertOptions& options) {
    return finish(std::move(scaled.picture), scaled.window, scaled.inner, options);
}

FinalPicture prepare_final_picture(const Picture& upright, const ConvertOptions& options) {
    return finish_final_picture(scale_upright_picture(upright, options), options);
}

FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode) {
    check_target_size(options);
    const ResampleFilter filter = options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
    if (mode != ReadMode::Whole) {
        try {
            if (std::optional<FinalPicture> streamed = final_from_rows(options, filter)) return std::move(*streamed);
        } catch (const LoadFailure&) {
            // A file that reading row by row refuses is read whole, and that reading's verdict
            // stands: a decoder that reads a damaged file more strictly a piece at a time than
            // whole (libwebp's incremental decoder) cannot make the two ways differ.
        }
    }
    Picture stored = load_picture(options.input_path);
    const std::uint8_t orientation = options.orient ? stored.orientation() : ORIENT_AS_STORED;
    // A picture stored turned whose trim looks at nothing: only the part of it that shows as the
    // window is turned, the same pixels as when the picture is turned whole.
    if (turns(orientation) && !trim_scans(options, stored.layout())) {
        PictureRows rows(stored);
        return final_from_turned_rows(rows, orientation, options, filter, &stored);
    }
    return prepare_final_picture(upright_of(std::move(stored), options), options);
}

IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options) {
    const RgbaPicture& picture = final_picture.picture;
    const Window inner = final_picture.inner;
    if (inner.x == 0 && inner.y == 0 && inner.width == picture.width && inner.height == picture.height) {
        return quantize_picture(picture, options.key_mode, final_picture.mask, options.dither_mode);
    }
    // A fitted picture: only the picture is quantized, and no error passes into the border.
    RgbaPicture part;
    part.width = inner.width;
    part.height = inner.height;
    part.pixels.resize(std::size_t{inner.width} * inner.height * 4);
    KeyMask part_mask(std::size_t{inner.width} * inner.height);
    for (std::uint32_t y = 0; y < inner.height; ++y) {
        const std::size_t from = (std::size_t{inner.y} + y) * picture.width + inner.x;
        const std::size_t to = std::size_t{y} * inner.width;
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(from * 4), std::size_t{inner.width} * 4,
                    part.pixels.begin() + static_cast<std::ptrdiff_t>(to * 4));
        std::copy_n(final_picture.mask.begin() + static_cast<std::ptrdiff_t>(from), inner.width,
                    part_mask.begin() + static_cast<std::ptrdiff_t>(to));
    }
    const IndexBuffer part_indices = quantize_picture(part, options.key_mode, part_mask, options.dither_mode);
    IndexBuffer indices(std::size_t{picture.width} * picture.height, final_picture.border);
    for (std::uint32_t y = 0; y < inner.height; ++y) {
        std::copy_n(part_indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * inner.width), inner.width,
                    indices.begin() + static_cast<std::ptrdiff_t>((std::size_t{inner.y} + y) * picture.width + inner.x));
    }
    return indices;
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
