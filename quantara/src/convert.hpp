// The conversion: from the input picture to the ".pix" file, one chain of stages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "quantara/command_line.hpp"
#include "conversion_plan.hpp"
#include "keying.hpp"
#include "picture.hpp"
#include "quantize.hpp"

namespace quantara {

// "Converted <input> -> <output> (<w>x<h>, dither=<true|false>, trans=<mode>)".
std::string summary_line(const ConvertOptions& options);

// The picture the quantizer works on: the window of the upright picture scaled (and toned), its
// key mask, and where it stands in the target, whose other pixels (when fitting, "--fit") are
// the border's index.
struct FinalPicture {
    RgbaPicture picture;  // inner's size
    KeyMask mask;         // the picture's
    // The part of the upright picture that was scaled: the explicit crop, the trim and the aspect
    // crop together, in the upright picture's pixels.
    Window window;
    Window inner;  // where the picture stands in the target
    std::uint32_t width = 0;  // the target's size
    std::uint32_t height = 0;
    std::uint8_t border = 0;
};

// A decoded picture, as stored, and what its conversions measured and scaled: the last answer of
// each kind is kept, so that a caller converting it again and again with other options (tolvane's
// studio) measures and scales it only when the change asks for it.
class StoredPicture {
public:
    explicit StoredPicture(Picture stored) noexcept : stored_(std::move(stored)) {}

    const Picture& stored() const noexcept { return stored_; }
    PictureHeader header() const noexcept;

    // The framing of a conversion of this picture with `options`, and where its window stands in
    // the framing's area. Throws tolvane::Failure as run_conversion does.
    std::pair<Framing, WindowPosition> place(const ConvertOptions& options);

    // The final picture of a conversion of this picture with `options`. Throws tolvane::Failure
    // as run_conversion does.
    FinalPicture convert(const ConvertOptions& options);

private:
    Window trimmed_area(const Geometry& geometry, const ConvertOptions& options);
    WindowPosition attention(const Framing& framing);

    using TrimQuestion = std::tuple<std::uint8_t, Window, KeyMode, std::uint8_t>;
    using AttentionQuestion = std::tuple<std::uint8_t, Window, std::uint32_t, std::uint32_t>;
    Picture stored_;
    std::optional<std::pair<TrimQuestion, Window>> trimmed_;
    std::optional<std::pair<AttentionQuestion, WindowPosition>> placed_;
    std::optional<std::pair<std::pair<Framing, WindowPosition>, RgbaPicture>> scaled_;
};

// How the input is read. Rows: when the format can give its rows in order, they go from the
// decoder straight into the resampler, and the whole picture is never held; attention is measured
// on the rows on their way into it, and the trim's content box of a JPEG by a pass of its own over
// its rows. Otherwise, and always with Whole, the picture is decoded whole first. Both give the
// same final picture and the same failures.
enum class ReadMode { Rows, Whole };

// Load, turn upright as the file's orientation says (unless `options.orient` is false), trim to
// content, crop to the target's aspect ratio, scale and key, as a conversion with `options` does.
// Throws tolvane::Failure as run_conversion does; creates nothing.
FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode = ReadMode::Rows);

// The indices of the file of a conversion with `options` for its final picture.
IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options);

// The final picture as the file's width × height, for showing it: the picture where it stands, the
// border's colour around it, and alpha 0 on every see-through pixel (the border's when its index
// is 0), 255 elsewhere.
RgbaPicture shown_picture(const FinalPicture& final_picture);

// Load, turn upright, trim to content, crop to the target's aspect ratio, scale, key, quantize,
// write the file and print the summary line. Throws tolvane::Failure with the message and status
// of the first stage that fails; the output file is created only once every pixel is quantized.
void run_conversion(const ConvertOptions& options);

}  // namespace quantara
