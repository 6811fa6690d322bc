#include "convert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Whether trimming by the key reads the picture's content: not under None, nor under Alpha on a
// picture without alpha, which is content all over.
bool trim_scans(const ConvertOptions& options, bool has_alpha) {
    return options.key_mode != KeyMode::None && !(options.key_mode == KeyMode::Alpha && !has_alpha);
}

// Whether an orientation needs the bottom row first or columns as rows (3 to 8).
bool turns(std::uint8_t orientation) { return orientation >= ORIENT_ROTATE_180 && orientation <= ORIENT_ROTATE_CCW; }

// The orientation a conversion applies to a picture the file says is turned by `orientation`.
std::uint8_t applied_turn(std::uint8_t orientation, const ConvertOptions& options) {
    if (!options.orient || orientation < ORIENT_MIRROR_LEFT_RIGHT || orientation > ORIENT_ROTATE_CCW) {
        return ORIENT_AS_STORED;
    }
    return orientation;
}

// The stored pixel that shows at (u, v) of the upright picture, for a stored picture of
// `width` × `height` turned by `orientation` (1 to 8).
std::pair<std::uint32_t, std::uint32_t> stored_pixel(std::uint32_t u, std::uint32_t v, std::uint8_t orientation,
                                                     std::uint32_t width, std::uint32_t height) {
    switch (orientation) {
        case ORIENT_AS_STORED: return {u, v};
        case ORIENT_MIRROR_LEFT_RIGHT: return {width - 1 - u, v};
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

// Whether the plan scales more than its window and cuts the target out of the result.
bool cuts(const ConversionPlan& plan) { return plan.area_w != plan.scaled_w || plan.area_h != plan.scaled_h; }

// The plan's scaled picture from its area scaled to area_w × area_h: the cut, in 8-bit RGBA.
RgbaPicture cut_for_plan(const Picture& scaled_area, const ConversionPlan& plan) {
    return to_rgba8(scaled_area.cut(plan.cut.x, plan.cut.y, plan.scaled_w, plan.scaled_h));
}

// The plan's scaled picture from the rows of its area: the area scaled to the target or, for a
// plan that cuts, only the cut of the scaled area, with the samples that scaling the whole area
// gives.
RgbaPicture scale_area_for_plan(RowSource& area, const ConversionPlan& plan) {
    if (!cuts(plan)) {
        return scale_to_target(area, Window{0, 0, area.width(), area.height()}, plan.scaled_w, plan.scaled_h, plan.filter);
    }
    const Window part{plan.cut.x, plan.cut.y, plan.scaled_w, plan.scaled_h};
    return to_rgba8(resample(area, plan.area_w, plan.area_h, plan.filter, part));
}

// A reader of the rows of `rows` as 8-bit RGBA.
RowReader rgba_rows(RowSource& rows) {
    return [&rows](std::uint32_t y, std::uint8_t* rgba) { row_to_rgba8(rows.rows(y, 1).first, rows.layout(), rows.width(), rgba); };
}

// Copies `count` pixels of `Bytes` bytes, `step` bytes apart from `from`, `to_step` apart to `to`.
template <std::size_t Bytes>
void gather_pixels(const std::byte* from, std::ptrdiff_t step, std::byte* to, std::size_t to_step, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k, from += step, to += to_step) std::memcpy(to, from, Bytes);
}

void gather_pixels(std::size_t pixel, const std::byte* from, std::ptrdiff_t step, std::byte* to, std::size_t to_step,
                   std::uint32_t count) {
    switch (pixel) {
        case 1: gather_pixels<1>(from, step, to, to_step, count); break;
        case 2: gather_pixels<2>(from, step, to, to_step, count); break;
        case 3: gather_pixels<3>(from, step, to, to_step, count); break;
        case 4: gather_pixels<4>(from, step, to, to_step, count); break;
        case 6: gather_pixels<6>(from, step, to, to_step, count); break;
        case 8: gather_pixels<8>(from, step, to, to_step, count); break;
        case 12: gather_pixels<12>(from, step, to, to_step, count); break;
        default: gather_pixels<16>(from, step, to, to_step, count); break;
    }
}

// The rows of `area` of the upright picture, from a picture in memory stored turned by `turn`
// (any orientation): the stored rows themselves when it is stored upright, else gathered from the
// stored picture a band of rows at a time, so that neither the picture nor the area is ever
// turned whole.
class TurnedRows final : public RowSource {
public:
    // `band` rows are gathered at a time: many for a reader of every row (the resampler), one for
    // a reader of a few rows here and there (the measures).
    TurnedRows(const Picture& stored, std::uint8_t turn, Window area, std::uint32_t band = 64) noexcept
        : RowSource(area.width, area.height, stored.layout()), stored_(stored), turn_(turn), area_(area), band_rows_(band) {}

    RowBlock rows(std::uint32_t y, std::uint32_t count) override {
        if (turn_ == ORIENT_AS_STORED) {
            const std::byte* first = stored_.row<std::byte>(area_.y + y) + std::size_t{area_.x} * layout().pixel_bytes();
            const std::size_t stride =
                count > 1 ? static_cast<std::size_t>(stored_.row<std::byte>(area_.y + y + 1) - stored_.row<std::byte>(area_.y + y))
                          : row_bytes();
            return {first, stride};
        }
        if (y < first_ || y + count > first_ + held_) fill(y, count);
        return {band_.data() + std::size_t{y - first_} * row_bytes(), row_bytes()};
    }
    void finish() override {}

private:
    void fill(std::uint32_t y, std::uint32_t count) {
        first_ = y;
        held_ = std::min(std::max(band_rows_, count), height() - y);
        const std::size_t pixel = layout().pixel_bytes();
        const std::size_t stride = row_bytes();
        band_.resize(std::size_t{held_} * stride);
        const auto address = [&](std::uint32_t u, std::uint32_t v) {
            const auto [sx, sy] = stored_pixel(area_.x + u, area_.y + v, turn_, stored_.width(), stored_.height());
            return stored_.row<std::byte>(sy) + std::size_t{sx} * pixel;
        };
        // Along an upright row or down an upright column the stored pixels lie a fixed distance
        // apart; a band of several rows is filled in the order that reads the stored picture along
        // its rows.
        if (swaps_axes(turn_) && held_ > 1) {
            for (std::uint32_t u = 0; u < width(); ++u) {
                const std::byte* from = address(u, y);
                const std::ptrdiff_t step = held_ > 1 ? address(u, y + 1) - from : 0;
                gather_pixels(pixel, from, step, band_.data() + std::size_t{u} * pixel, stride, held_);
            }
            return;
        }
        for (std::uint32_t k = 0; k < held_; ++k) {
            const std::byte* from = address(0, y + k);
            const std::ptrdiff_t step = width() > 1 ? address(1, y + k) - from : 0;
            gather_pixels(pixel, from, step, band_.data() + std::size_t{k} * stride, pixel, width());
        }
    }

    const Picture& stored_;
    std::uint8_t turn_;
    Window area_;
    std::uint32_t band_rows_;
    std::vector<std::byte> band_;
    std::uint32_t first_ = 0;  // the first row held
    std::uint32_t held_ = 0;   // rows held from `first_`
};

// The stored picture's rows of a plan turned upright as far as rows allow: as they are, or
// mirrored left to right.
class UprightRows {
public:
    UprightRows(RowSource& stored, std::uint8_t turn) : stored_(stored) {
        if (turn == ORIENT_MIRROR_LEFT_RIGHT) mirrored_.emplace(stored);
    }
    RowSource& rows() { return mirrored_ ? static_cast<RowSource&>(*mirrored_) : stored_; }

private:
    RowSource& stored_;
    std::optional<MirroredRows> mirrored_;
};

// The picture scaled for `plan` from the stored picture's rows. A picture stored upright or
// mirrored left to right goes row by row into the resampler; the other turns need rows from the
// bottom first or columns as rows, so the stored rectangle is kept whole and only it is turned.
// The source is left to be finished by the caller.
RgbaPicture scale_rows_for_plan(RowSource& stored, const ConversionPlan& plan) {
    if (!turns(plan.turn)) {
        UprightRows upright_rows(stored, plan.turn);
        RowSource& upright = upright_rows.rows();
        upright.use_columns(plan.area.x, plan.area.width);
        CroppedRows area(upright, plan.area.x, plan.area.y, plan.area.width, plan.area.height);
        return scale_area_for_plan(area, plan);
    }
    Picture part = Picture::allocate(plan.stored.width, plan.stored.height, stored.layout());
    const std::size_t pixel_bytes = stored.layout().pixel_bytes();
    for (std::uint32_t y = 0; y < plan.stored.height && plan.stored.width > 0; ++y) {
        const RowBlock block = stored.rows(plan.stored.y + y, 1);
        std::memcpy(part.mutable_row<std::byte>(y), block.first + std::size_t{plan.stored.x} * pixel_bytes,
                    std::size_t{plan.stored.width} * pixel_bytes);
    }
    TurnedRows area(part, plan.turn, Window{0, 0, plan.area.width, plan.area.height});
    return scale_area_for_plan(area, plan);
}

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
    void use_columns(std::uint32_t x, std::uint32_t width) override { source_.use_columns(x, width); }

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

// The measures of a conversion that reads its file once more at most. The trim's content box is
// measured by a pass of its own over the rows of the upright area it asks about (a picture stored
// upright or mirrored left to right), keeping only the box, never the picture; it is asked for
// once and kept, as planning asks twice. Attention is placed by a grid measured in the one reading
// that also scales the picture; until the grid is there it answers (0, 0), and planning then tells
// only what that reading scales. A file that the trim's pass refuses throws LoadFailure.
class ReadingMeasures final : public PlanMeasures {
public:
    ReadingMeasures(const std::string& path, std::uint8_t turn) : path_(path), turn_(turn) {}

    Window trimmed(Window area, KeyMode mode, std::uint8_t threshold) override {
        if (!kept_) kept_ = trim_pass(area, mode, threshold);
        return *kept_;
    }
    WindowPosition attention(Window, std::uint32_t window_w, std::uint32_t window_h) override {
        asked_ = true;
        return grid_ != nullptr ? grid_->place(window_w, window_h) : WindowPosition{};
    }
    bool attention_asked() const noexcept { return asked_; }
    void place_by(const AttentionGrid& grid) noexcept { grid_ = &grid; }

private:
    Window trim_pass(Window area, KeyMode mode, std::uint8_t threshold) const {
        std::unique_ptr<RowSource> decoder = open_picture_rows(path_);
        if (!decoder) refuse_load("the file cannot be read a second time");
        LoadedRows loaded(*decoder);
        UprightRows upright(loaded, turn_);
        CroppedRows rows(upright.rows(), area.x, area.y, area.width, area.height);
        const auto box = find_content_box(area.width, area.height, rgba_rows(rows), mode, threshold);
        if (!box) return {0, 0, area.width, area.height};
        return trim_rectangle(*box, area.width, area.height);
    }

    std::string path_;
    std::uint8_t turn_;
    std::optional<Window> kept_;
    const AttentionGrid* grid_ = nullptr;
    bool asked_ = false;
};

// Whether the trim's content box is measured by a pass of its own over the rows of a file of this
// format, rather than on the picture decoded whole. Measured on a 6000 × 4000 photo: a JPEG
// measured by a pass takes a twelfth of the memory (and 1.65 times the processor time of the plain
// conversion); a PNG or a WebP costs twice the time of the whole decode that way, as its one
// reading is all of its cost.
bool measures_by_passes(const std::string& path) { return format_for_path(path) == ImageFormat::Jpeg; }

// The final picture from the decoder's rows, or none when the format gives no rows or the plan
// measures pixels that are not measured over rows: anything of a picture stored turned (its
// upright rows are the stored picture's columns), and the trim of formats other than JPEG.
std::optional<FinalPicture> final_from_rows(const ConvertOptions& options) {
    std::unique_ptr<RowSource> source = open_picture_rows(options.input_path);
    if (!source) return std::nullopt;
    LoadedRows loaded(*source);
    const PictureHeader header{loaded.width(), loaded.height(), loaded.orientation(), loaded.layout().has_alpha()};
    const std::uint8_t turn = applied_turn(header.orientation, options);
    if (plan_measures_pixels(header, options) &&
        (turns(turn) || (trim_scans(options, header.has_alpha) && !measures_by_passes(options.input_path)))) {
        return std::nullopt;
    }
    // A damaged file is refused before a crop outside it, as when it is decoded whole.
    const bool swaps = swaps_axes(turn);
    if (!crop_fits(options, swaps ? header.height : header.width, swaps ? header.width : header.height)) {
        loaded.finish();
    }
    ReadingMeasures measures(options.input_path, turn);
    const ConversionPlan outline = plan_conversion(header, options, measures);
    if (!measures.attention_asked()) {
        RgbaPicture scaled = scale_rows_for_plan(loaded, outline);
        // The rest of the file is read and checked as the whole decode does.
        loaded.finish();
        return finish(std::move(scaled), outline.window, outline.inner, options);
    }
    // Attention: the area is scaled as its rows go by, and the grid measured on them places the
    // cut (the area and its scaled size do not depend on where the window stands).
    UprightRows upright_rows(loaded, turn);
    RowSource& upright = upright_rows.rows();
    upright.use_columns(outline.area.x, outline.area.width);
    CroppedRows area(upright, outline.area.x, outline.area.y, outline.area.width, outline.area.height);
    AttentionGrid grid(outline.area.width, outline.area.height);
    MeasuredRows measured(area, grid);
    const Picture scaled_area = resample(measured, outline.area_w, outline.area_h, outline.filter);
    measured.complete();
    measures.place_by(grid);
    const ConversionPlan plan = plan_conversion(header, options, measures);
    RgbaPicture scaled = cut_for_plan(scaled_area, plan);
    loaded.finish();
    return finish(std::move(scaled), plan.window, plan.inner, options);
}

}  // namespace

PictureHeader upright_header(const Picture& upright) noexcept {
    return {upright.width(), upright.height(), ORIENT_AS_STORED, upright.layout().has_alpha()};
}

bool plan_measures_pixels(const PictureHeader& header, const ConvertOptions& options) {
    return trim_scans(options, header.has_alpha) || (!options.fit && options.gravity == Gravity::Attention);
}

ConversionPlan plan_conversion(const PictureHeader& header, const ConvertOptions& options, PlanMeasures& measures) {
    check_target_size(options);
    ConversionPlan plan;
    plan.turn = applied_turn(header.orientation, options);
    plan.filter = options.nearest ? ResampleFilter::Nearest : ResampleFilter::Lanczos3;
    const bool swaps = swaps_axes(plan.turn);
    const std::uint32_t width = swaps ? header.height : header.width;
    const std::uint32_t height = swaps ? header.width : header.height;
    // The explicit crop, then the trim inside it: `area` is what the window is placed in.
    const Window region = explicit_crop(options, width, height);
    Window area = region;
    if (trim_scans(options, header.has_alpha)) {
        const Window kept = measures.trimmed(region, options.key_mode, options.threshold);
        area = {region.x + kept.x, region.y + kept.y, kept.width, kept.height};
    }
    if (options.fit) {
        plan.window = area;
        plan.inner = fit_window(area.width, area.height, options.target_w, options.target_h, options.gravity);
        plan.scaled_w = plan.inner.width;
        plan.scaled_h = plan.inner.height;
    } else {
        Window placed = crop_to_aspect(area.width, area.height, options.target_w, options.target_h, options.gravity,
                                       options.focus);
        plan.scaled_w = options.target_w;
        plan.scaled_h = options.target_h;
        plan.inner = {0, 0, options.target_w, options.target_h};
        if (options.gravity == Gravity::Attention && placed.width > 0 && placed.height > 0 &&
            (placed.width != area.width || placed.height != area.height)) {
            const WindowPosition position = measures.attention(area, placed.width, placed.height);
            placed.x = position.x;
            placed.y = position.y;
            // The area at the scale that makes the window the target's size (a side the window
            // spans whole becomes the target's side), and the window's place in it, rounded.
            const auto at_scale = [](std::uint32_t length, std::uint32_t target, std::uint32_t window) {
                return static_cast<std::uint32_t>((std::uint64_t{length} * target * 2 + window) / (std::uint64_t{window} * 2));
            };
            plan.area = area;
            plan.area_w = placed.width == area.width ? plan.scaled_w : std::max(plan.scaled_w, at_scale(area.width, plan.scaled_w, placed.width));
            plan.area_h = placed.height == area.height ? plan.scaled_h : std::max(plan.scaled_h, at_scale(area.height, plan.scaled_h, placed.height));
            plan.cut = {std::min(at_scale(position.x, plan.area_w, area.width), plan.area_w - plan.scaled_w),
                        std::min(at_scale(position.y, plan.area_h, area.height), plan.area_h - plan.scaled_h)};
        }
        plan.window = {area.x + placed.x, area.y + placed.y, placed.width, placed.height};
    }
    if (plan.area_w == 0) {
        plan.area = plan.window;
        plan.area_w = plan.scaled_w;
        plan.area_h = plan.scaled_h;
    }
    plan.stored = stored_window(plan.area, plan.turn, header.width, header.height);
    return plan;
}

Window PictureMeasures::trimmed(Window area, KeyMode mode, std::uint8_t threshold) {
    const TrimQuestion question{area, mode, threshold};
    if (trim_ && trim_->first == question) return trim_->second;
    TurnedRows rows(stored_, turn_, area, 1);
    const auto box = find_content_box(area.width, area.height, rgba_rows(rows), mode, threshold);
    const Window kept = box ? trim_rectangle(*box, area.width, area.height) : Window{0, 0, area.width, area.height};
    trim_.emplace(question, kept);
    return kept;
}

WindowPosition PictureMeasures::attention(Window area, std::uint32_t window_w, std::uint32_t window_h) {
    const AttentionQuestion question{area, window_w, window_h};
    if (attention_ && attention_->first == question) return attention_->second;
    TurnedRows rows(stored_, turn_, area, 1);
    const WindowPosition position = attention_position(area.width, area.height, window_w, window_h, rgba_rows(rows));
    attention_.emplace(question, position);
    return position;
}

Picture load_upright_picture(const ConvertOptions& options) {
    Picture stored = load_picture(options.input_path);
    if (!options.orient) return stored;
    return apply_orientation(stored, stored.orientation());
}

ScaledPicture scale_for_plan(const Picture& stored, const ConversionPlan& plan) {
    ScaledPicture result;
    if (turns(plan.turn)) {
        // The area's upright rows are gathered from the stored picture as the resampler reads them.
        TurnedRows area(stored, plan.turn, plan.area);
        result.picture = scale_area_for_plan(area, plan);
    } else {
        PictureRows rows(stored);
        result.picture = scale_rows_for_plan(rows, plan);
    }
    result.window = plan.window;
    result.inner = plan.inner;
    return result;
}

ScaledPicture scale_upright_picture(const Picture& upright, const ConvertOptions& options) {
    PictureMeasures measures(upright, ORIENT_AS_STORED);
    return scale_for_plan(upright, plan_conversion(upright_header(upright), options, measures));
}

FinalPicture finish_final_picture(ScaledPicture scaled, const ConvertOptions& options) {
    return finish(std::move(scaled.picture), scaled.window, scaled.inner, options);
}

FinalPicture prepare_final_picture(const Picture& upright, const ConvertOptions& options) {
    return finish_final_picture(scale_upright_picture(upright, options), options);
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
    const Picture stored = load_picture(options.input_path);
    const PictureHeader header{stored.width(), stored.height(), stored.orientation(), stored.layout().has_alpha()};
    PictureMeasures measures(stored, applied_turn(header.orientation, options));
    const ConversionPlan plan = plan_conversion(header, options, measures);
    return finish_final_picture(scale_for_plan(stored, plan), options);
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
