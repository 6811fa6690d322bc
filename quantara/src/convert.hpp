// The conversion driver: the fixed chain of stages from the input picture to the ".pix" file.
#pragma once

#include <string>

#include "command_line.hpp"
#include "keying.hpp"
#include "picture.hpp"
#include "quantize.hpp"

namespace quantara {

// "Converted <input> -> <output> (<w>x<h>, dither=<true|false>, trans=<mode>)".
std::string summary_line(const ConvertOptions& options);

// A rectangle of a picture, in its pixels.
struct Window {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture the quantizer works on: the input after trimming, cropping and scaling, and its key
// mask.
struct FinalPicture {
    RgbaPicture picture;
    KeyMask mask;
    // The part of the upright picture that was scaled (after the crop, the trim and the aspect crop).
    Window window;
    // Where the scaled picture stands in the target: the whole target unless fitting.
    Window inner;
};

// How the input is read. Rows: when the conversion needs no scan of the picture's content (key
// mode None, or Alpha on a picture without alpha) and the format can give its rows in order, the
// rows go from the decoder straight into the crop and the resampler, and the whole picture is
// never held; otherwise, and always with Whole, the picture is decoded whole first. Both give the
// same final picture and the same failures.
enum class ReadMode { Rows, Whole };

// Load, trim to content, crop to the target's aspect ratio, scale and key, as a conversion with
// `options` does. Throws tolvane::Failure as run_conversion does; creates nothing.
FinalPicture prepare_final_picture(const ConvertOptions& options, ReadMode mode = ReadMode::Rows);

// The decoded picture, turned upright unless `options.orient` is false. Throws as load_picture does.
Picture load_upright_picture(const ConvertOptions& options);

// The stages after loading, from a picture that load_upright_picture gave for `options`: the same
// final picture as prepare_final_picture(options).
FinalPicture prepare_final_picture(const Picture& upright, const ConvertOptions& options);

// The indices of a conversion with `options` for its final picture.
IndexBuffer quantize_final_picture(const FinalPicture& final_picture, const ConvertOptions& options);

// Load, trim to content, crop to the target's aspect ratio, scale, key, quantize, write the file
// and print the summary line. Throws tolvane::Failure with the message and status of the first
// stage that fails; the output file is created only once every pixel is quantized.
void run_conversion(const ConvertOptions& options);

}  // namespace quantara
