// The conversion driver: the fixed chain of stages from the input picture to the ".pix" file.
#pragma once

#include <string>

#include "quantara/command_line.hpp"
#include "keying.hpp"
#include "picture.hpp"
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

// How the input is read. Rows: when the conversion needs no scan of the picture's content (key
// mode None, or Alpha on a picture without alpha) and the format can give its rows in order, the
// rows go from the decoder straight into the crop and the resampler, and the whole picture is
// never held (a picture stored mirrored left to right is mirrored a row at a time; the other
// turns need the whole picture); otherwise, and always with Whole, the picture is decoded whole
// first. Both give the same final picture and the same failures.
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

// The same in two steps: the crop, trim and scaling, then the key mask, the tone and the border.
// A change of the dither mode, the tone or the border index leaves the first step's result as it
// is, so that a caller converting one picture again and again may keep it.
struct ScaledPicture {
    RgbaPicture picture;  // the target's size, or the fitted picture's
    Window window;        // as FinalPicture::window
    Window inner;         // as FinalPicture::inner
};
ScaledPicture scale_upright_picture(const Picture& upright, const ConvertOptions& options);
FinalPicture finish_final_picture(ScaledPicture scaled, const ConvertOptions& options);

// The indices of a conversion with `options` for its final picture.
IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options);

// Load, turn upright, trim to content, crop to the target's aspect ratio, scale, key, quantize,
// write the file and print the summary line. Throws tolvane::Failure with the message and status of the first
// stage that fails; the output file is created only once every pixel is quantized.
void run_conversion(const ConvertOptions& options);

}  // namespace quantara
