// The conversion driver: the fixed chain of stages from the input picture to the ".pix" file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "quantara/command_line.hpp"
#include "attention.hpp"
#include "keying.hpp"
#include "orientation.hpp"
#include "picture.hpp"
#include "picture_ops.hpp"
#include "quantize.hpp"

namespace quantara {

// "Converted <input> -> <output> (<w>x<h>, dither=<true|false>, trans=<mode>)".
std::string summary_line(const ConvertOptions& options);

// The picture the quantizer works on: the input after turning upright, trimming, cropping and
// scaling (and tone), and its key mask.
struct FinalPicture {
    RgbaPicture picture;
    KeyMask mask;
    // The part of the upright picture that was scaled: the explicit crop, the trim and the aspect
    // crop together, in the upright picture's pixels.
    Window window;
    // Where the scaled picture stands in the final one: all of it, unless fitting ("--fit"), when
    // the rest holds `border` (its colour, and see-through for index 0).
    Window inner;
    std::uint8_t border = 0;
};

// What a file's header tells of its picture before any pixel is read.
struct PictureHeader {
    std::uint32_t width = 0;   // as stored
    std::uint32_t height = 0;  // as stored
    std::uint8_t orientation = ORIENT_AS_STORED;
    bool has_alpha = false;
    friend bool operator==(const PictureHeader&, const PictureHeader&) = default;
};

// What a conversion does with the pixels, decided before the pixels that are kept are read: which
// rectangle of the stored picture is read, how it is turned, which part of the upright picture it
// is, the size it is scaled to and where that stands in the target. Two conversions with equal
// plans scale to the same picture.
//
// Attention places its window only once the whole picture has been looked at, so that it can be
// measured on the rows on their way into the resampler, in one reading: it scales the whole part
// of the upright picture it places the window in (`area`, to area_w × area_h, the size at which
// the window becomes the target's) and cuts the scaled picture out of that at `cut`. Every other
// placement scales the window alone: `area` is the window, scaled to the target, cut at 0, 0.
struct ConversionPlan {
    std::uint8_t turn = ORIENT_AS_STORED;  // the orientation applied to the stored pixels
    Window stored;                         // the rectangle of the stored picture that is read: `area`
    Window window;                         // the part of the upright picture that the target shows
    Window area;                           // the part of the upright picture that is scaled
    std::uint32_t area_w = 0;
    std::uint32_t area_h = 0;
    WindowPosition cut;  // where the scaled picture stands in the scaled area
    std::uint32_t scaled_w = 0;
    std::uint32_t scaled_h = 0;
    Window inner;  // where the scaled picture stands in the target (all of it unless fitting)
    ResampleFilter filter = ResampleFilter::Lanczos3;
    friend bool operator==(const ConversionPlan&, const ConversionPlan&) = default;
};

// What planning needs from the pixels, asked only when the options need it; `area` is a rectangle
// of the upright picture.
class PlanMeasures {
public:
    virtual ~PlanMeasures() = default;
    // The rectangle that trimming by `mode` keeps of `area`, in the area's own pixels.
    virtual Window trimmed(Window area, KeyMode mode, std::uint8_t threshold) = 0;
    // Where attention places a window_w × window_h window inside `area`, in the area's own pixels.
    virtual WindowPosition attention(Window area, std::uint32_t window_w, std::uint32_t window_h) = 0;
};

// Whether planning a conversion of a picture with `header` asks `measures` anything.
bool plan_measures_pixels(const PictureHeader& header, const ConvertOptions& options);

// The plan of a conversion with `options` of a picture with `header`: the explicit crop (a usage
// error, status 1, when it does not lie inside the upright picture), the trim, then the aspect
// crop placed by the gravity, or the fit. The one place where the window is decided. A target
// larger than a ".pix" file holds is refused first, as run_conversion refuses it.
ConversionPlan plan_conversion(const PictureHeader& header, const ConvertOptions& options, PlanMeasures& measures);

// The measures of a picture in memory, stored as `header` says (its own size, its alpha, and the
// orientation to turn it by). The last answer of each kind is kept, so that a caller planning one
// picture again and again measures it once. It shares the picture's samples.
class PictureMeasures final : public PlanMeasures {
public:
    PictureMeasures(Picture stored, std::uint8_t turn) noexcept : stored_(std::move(stored)), turn_(turn) {}
    Window trimmed(Window area, KeyMode mode, std::uint8_t threshold) override;
    WindowPosition attention(Window area, std::uint32_t window_w, std::uint32_t window_h) override;

private:
    struct TrimQuestion {
        Window area;
        KeyMode mode;
        std::uint8_t threshold;
        friend bool operator==(const TrimQuestion&, const TrimQuestion&) = default;
    };
    struct AttentionQuestion {
        Window area;
        std::uint32_t window_w;
        std::uint32_t window_h;
        friend bool operator==(const AttentionQuestion&, const AttentionQuestion&) = default;
    };
    Picture stored_;
    std::uint8_t turn_;
    std::optional<std::pair<TrimQuestion, Window>> trim_;
    std::optional<std::pair<AttentionQuestion, WindowPosition>> attention_;
};

// The header of a picture in memory taken as upright (orientation 1).
PictureHeader upright_header(const Picture& upright) noexcept;

// How the input is read. Rows: when the format can give its rows in order, the rows go from the
// decoder straight into the crop and the resampler, and the whole picture is never held. Of a
// picture stored upright or mirrored left to right, attention is measured on the rows on their
// way into the resampler, and the trim's content box of a JPEG by a pass of its own over its rows.
// Otherwise, and always with Whole, the picture is decoded whole first. Both give the same final
// picture and the same failures.
enum class ReadMode { Rows, Whole };

// Load, turn upright as the file's orientation says (unless `options.orient` is false), trim to
// content, crop to the target's aspect ratio, scale and key, as a conversion with `options` does.
// Throws tolvane::Failure as run_conversion does; creates nothing.
FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode = ReadMode::Rows);

// The decoded picture of `options.input_path`, turned upright unless `options.orient` is false.
// Throws tolvane::Failure as load_picture does.
Picture load_upright_picture(const ConvertOptions& options);

// The stages after loading, from a picture that load_upright_picture gave for `options`: the same
// final picture as prepare_final_picture(options).
FinalPicture prepare_final_picture(const Picture& upright, const ConvertOptions& options);

// The same in steps, for a caller converting one upright picture again and again: the plan
// (plan_conversion with upright_header and a PictureMeasures of the picture with turn 1), the
// picture scaled for it, then the key mask, the tone and the border. Equal plans give equal scaled
// pictures, so the scaled picture may be kept for as long as the plan stays the same.
struct ScaledPicture {
    RgbaPicture picture;  // the plan's scaled size
    Window window;        // as FinalPicture::window
    Window inner;         // as FinalPicture::inner
};
ScaledPicture scale_for_plan(const Picture& stored, const ConversionPlan& plan);
ScaledPicture scale_upright_picture(const Picture& upright, const ConvertOptions& options);
FinalPicture finish_final_picture(ScaledPicture scaled, const ConvertOptions& options);

// The indices of a conversion with `options` for its final picture.
IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options);

// Load, turn upright, trim to content, crop to the target's aspect ratio, scale, key, quantize,
// write the file and print the summary line. Throws tolvane::Failure with the message and status of the first
// stage that fails; the output file is created only once every pixel is quantized.
void run_conversion(const ConvertOptions& options);

}  // namespace quantara
