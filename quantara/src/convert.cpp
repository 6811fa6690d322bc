#include "convert.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "aspect.hpp"
#include "console.hpp"
#include "failure.hpp"
#include "load_picture.hpp"
#include "palette.hpp"
#include "pix4_writer.hpp"
#include "tone.hpp"
#include "upright_rows.hpp"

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

// The part of `region` that trimming keeps, from the rows of the region.
Window trim_region(Window region, RowSource& rows, const ConvertOptions& options) {
    const Window kept = trim_to_content(rows, options.key_mode, options.threshold);
    return {region.x + kept.x, region.y + kept.y, kept.width, kept.height};
}

// The scaled window, from the rows of the framing's source, the window standing at `position`.
RgbaPicture scale_window(RowSource& source, const Framing& framing, WindowPosition position) {
    if (framing.source_w == framing.scaled_w && framing.source_h == framing.scaled_h) {
        return scale_to_target(source, framing.scaled_w, framing.scaled_h, framing.filter);
    }
    const WindowPosition cut = cut_at(framing, position);
    return scale_to_target(source, framing.source_w, framing.source_h, framing.filter,
                           Window{cut.x, cut.y, framing.scaled_w, framing.scaled_h});
}

// The final picture from the scaled window: keyed, then toned.
FinalPicture key_and_tone(RgbaPicture scaled, const Framing& framing, WindowPosition position, const ConvertOptions& options) {
    FinalPicture result;
    result.mask = compute_key_mask(scaled, options.key_mode, options.threshold);
    if (!options.tone.neutral()) apply_tone(scaled, options.tone);
    result.picture = std::move(scaled);
    result.window = window_at(framing, position);
    result.inner = framing.inner;
    result.width = options.target_w;
    result.height = options.target_h;
    result.border = options.border;
    return result;
}

// A decoder's rows whose failures are load_picture's. The stages that read them fail as they
// do on a whole picture: memory the resampler cannot have is the program's own failure, not the
// picture's, whichever way the picture was read.
class LoadedRows final : public RowSource {
public:
    explicit LoadedRows(RowSource& source) noexcept
        : RowSource(source.width(), source.height(), source.layout()), source_(source) {
        set_orientation(source.orientation());
    }

    RowBlock rows(std::uint32_t y, std::uint32_t count) override {
        return as_load_failure([&] { return source_.rows(y, count); });
    }
    void finish() override {
        as_load_failure([&] { source_.finish(); });
    }
    void use_columns(std::uint32_t x, std::uint32_t width) override {
        as_load_failure([&] { source_.use_columns(x, width); });
    }

private:
    RowSource& source_;
};

// Rows on their way from a source to the resampler, of which attention's grid takes the ones it
// reads; those the resampler passes over are read for the grid all the same.
class MeasuredRows final : public RowSource {
public:
    MeasuredRows(RowSource& source, AttentionGrid& grid) noexcept
        : RowSource(source.width(), source.height(), source.layout()), source_(source), grid_(grid) {}

    RowBlock rows(std::uint32_t y, std::uint32_t count) override {
        offer_until(y);
        const RowBlock block = source_.rows(y, count);
        for (; next_ < y + count; ++next_) {
            if (grid_.reads(next_)) grid_.add_row(next_, block.row(next_ - y), layout());
        }
        return block;
    }
    // The grid's rows after the last one the resampler read.
    void complete() { offer_until(height()); }
    void finish() override { source_.finish(); }

private:
    // The grid's rows before `end` that nobody has read, read for it alone.
    void offer_until(std::uint32_t end) {
        for (; next_ < end; ++next_) {
            if (grid_.reads(next_)) grid_.add_row(next_, source_.rows(next_, 1).first, layout());
        }
    }

    RowSource& source_;
    AttentionGrid& grid_;
    std::uint32_t next_ = 0;  // the first row the grid has not been offered
};

// `part` of a scaled picture.
RgbaPicture cut_out(const RgbaPicture& picture, Window part) {
    RgbaPicture result;
    result.width = part.width;
    result.height = part.height;
    result.pixels.resize(std::size_t{part.width} * part.height * 4);
    for (std::uint32_t y = 0; y < part.height; ++y) {
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(((std::size_t{part.y} + y) * picture.width + part.x) * 4),
                    std::size_t{part.width} * 4, result.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * part.width * 4));
    }
    return result;
}

// Whether the rows of a decoder can give what a conversion with `options` measures of its
// picture: nothing, or the trim's content box of a JPEG by a pass of its own (measured on a
// 6000 × 4000 photo, a twelfth of the memory of the whole decode, at 1.65 times the processor time
// of the plain conversion; a PNG or a WebP would cost twice the time of its whole decode, as its
// one reading is all of its cost) and attention on the rows on their way, of a picture whose turn
// keeps the rows in order.
bool measured_over_rows(const PictureHeader& header, const ConvertOptions& options) {
    const bool trimmed = trims(header, options);
    const bool attention = !options.fit && options.gravity == Gravity::Attention;
    if (!trimmed && !attention) return true;
    return keeps_row_order(applied_turn(header.orientation, options.orient)) &&
           (!trimmed || format_for_path(options.input_path) == ImageFormat::Jpeg);
}

// The final picture from the decoder's rows, or none when the format gives no rows or what the
// conversion measures is not measured over rows.
std::optional<FinalPicture> final_from_rows(const ConvertOptions& options) {
    std::unique_ptr<RowSource> source = open_picture_rows(options.input_path);
    if (!source) return std::nullopt;
    LoadedRows loaded(*source);
    const PictureHeader header{loaded.width(), loaded.height(), loaded.orientation(), loaded.layout().has_alpha()};
    if (!measured_over_rows(header, options)) return std::nullopt;
    // A damaged file is refused before a crop outside it, as when it is decoded whole.
    if (!crop_fits(header, options)) loaded.finish();
    const Geometry geometry = plan_geometry(header, options);
    Window area = geometry.region;
    if (geometry.trims) {
        std::unique_ptr<RowSource> again = open_picture_rows(options.input_path);
        if (!again) refuse_load("the file cannot be read a second time");
        LoadedRows reread(*again);
        UprightRows region(reread, geometry.turn, geometry.region);
        area = trim_region(geometry.region, region, options);
    }
    const Framing framing = frame_window(geometry, area, options);
    UprightRows rows(loaded, framing.turn, framing.source);
    if (framing.placed) {
        RgbaPicture scaled = scale_window(rows, framing, *framing.placed);
        // The rest of the file is read and checked as the whole decode does.
        rows.finish();
        return key_and_tone(std::move(scaled), framing, *framing.placed, options);
    }
    // Attention: the area is scaled whole as its rows go by, the grid measured on them places
    // the window, and the scaled window is cut out of the scaled area.
    AttentionGrid grid(area.width, area.height);
    MeasuredRows measured(rows, grid);
    const RgbaPicture scaled_area = scale_to_target(measured, framing.source_w, framing.source_h, framing.filter);
    measured.complete();
    const WindowPosition position = grid.place(framing.window_w, framing.window_h);
    const WindowPosition cut = cut_at(framing, position);
    RgbaPicture scaled = cut_out(scaled_area, Window{cut.x, cut.y, framing.scaled_w, framing.scaled_h});
    rows.finish();
    return key_and_tone(std::move(scaled), framing, position, options);
}

}  // namespace

PictureHeader StoredPicture::header() const noexcept {
    return {stored_.width(), stored_.height(), stored_.orientation(), stored_.layout().has_alpha()};
}

std::pair<Framing, WindowPosition> StoredPicture::place(const ConvertOptions& options) {
    const Geometry geometry = plan_geometry(header(), options);
    const Framing framing = frame_window(geometry, trimmed_area(geometry, options), options);
    return {framing, framing.placed ? *framing.placed : attention(framing)};
}

FinalPicture StoredPicture::convert(const ConvertOptions& options) {
    const std::pair<Framing, WindowPosition> question = place(options);
    const auto& [framing, position] = question;
    if (!scaled_ || scaled_->first != question) {
        scaled_.reset();
        UprightRows source(stored_, framing.turn, framing.source);
        scaled_.emplace(question, scale_window(source, framing, position));
    }
    return key_and_tone(scaled_->second, framing, position, options);
}

Window StoredPicture::trimmed_area(const Geometry& geometry, const ConvertOptions& options) {
    if (!geometry.trims) return geometry.region;
    const TrimQuestion question{geometry.turn, geometry.region, options.key_mode, options.threshold};
    if (!trimmed_ || trimmed_->first != question) {
        UprightRows region(stored_, geometry.turn, geometry.region, 1);
        trimmed_.emplace(question, trim_region(geometry.region, region, options));
    }
    return trimmed_->second;
}

WindowPosition StoredPicture::attention(const Framing& framing) {
    const AttentionQuestion question{framing.turn, framing.area, framing.window_w, framing.window_h};
    if (!placed_ || placed_->first != question) {
        UprightRows area(stored_, framing.turn, framing.area, 1);
        placed_.emplace(question, attention_position(area, framing.window_w, framing.window_h));
    }
    return placed_->second;
}

FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode) {
    check_target_size(options);
    if (mode != ReadMode::Whole) {
        try {
            if (std::optional<FinalPicture> streamed = final_from_rows(options)) return std::move(*streamed);
        } catch (const LoadFailure&) {
            // A file that reading row by row refuses is read whole, and that reading's verdict
            // stands: a decoder that reads a damaged file more strictly a piece at a time than
            // whole (libwebp's incremental decoder) cannot make the two ways differ.
        }
    }
    StoredPicture picture(load_picture(options.input_path));
    return picture.convert(options);
}

IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options) {
    IndexBuffer inner = quantize_picture(final_picture.picture, options.key_mode, final_picture.mask, options.dither_mode);
    const Window whole{0, 0, final_picture.width, final_picture.height};
    if (final_picture.inner == whole) return inner;
    // A fitted picture, set into the border.
    const Window at = final_picture.inner;
    IndexBuffer indices(std::size_t{final_picture.width} * final_picture.height, final_picture.border);
    for (std::uint32_t y = 0; y < at.height; ++y) {
        std::copy_n(inner.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * at.width), at.width,
                    indices.begin() + static_cast<std::ptrdiff_t>((std::size_t{at.y} + y) * final_picture.width + at.x));
    }
    return indices;
}

RgbaPicture shown_picture(const FinalPicture& final_picture) {
    // The border: the colour of its entry, see-through when it is index 0.
    const PaletteColour colour = PALETTE[final_picture.border & 0x0F];
    const std::uint8_t border[4] = {colour.r, colour.g, colour.b, static_cast<std::uint8_t>(final_picture.border == 0 ? 0 : 255)};
    RgbaPicture shown;
    shown.width = final_picture.width;
    shown.height = final_picture.height;
    shown.pixels.resize(std::size_t{shown.width} * shown.height * 4);
    for (std::size_t n = 0; n < shown.pixels.size(); n += 4) std::copy_n(border, 4, shown.pixels.begin() + static_cast<std::ptrdiff_t>(n));
    const Window at = final_picture.inner;
    for (std::uint32_t y = 0; y < at.height; ++y) {
        for (std::uint32_t x = 0; x < at.width; ++x) {
            const std::size_t from = std::size_t{y} * at.width + x;
            std::uint8_t* to = &shown.pixels[((std::size_t{at.y} + y) * shown.width + at.x + x) * 4];
            std::copy_n(&final_picture.picture.pixels[from * 4], 3, to);
            to[3] = final_picture.mask[from] != 0 ? 0 : 255;
        }
    }
    return shown;
}

void run_conversion(const ConvertOptions& options) {
    const FinalPicture final_picture = prepare_final_picture(options);
    const IndexBuffer indices = quantize_final_picture(final_picture, options);
    // The file stays open until the summary line is out.
    const tolvane::OutputFile file = write_pix4_file(options.output_path, final_picture.width, final_picture.height, indices);
    tolvane::print_out(summary_line(options));
}

}  // namespace quantara
