// Loading the input picture: the format comes from the file name's extension alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "decoders.hpp"

namespace quantara {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Pnm, Tiff, Tga, Dds, Bmp, Ico, Hdr, Exr, Farbfeld, Qoi, Avif };

// The format for the extension of `path` (the text after the last "." of its last component,
// compared without regard to ASCII case), or none for a missing or unknown extension.
std::optional<ImageFormat> format_for_path(std::string_view path);

// Decode `file` as `format`. Throws DecodeError; avif is refused here.
Picture decode_as(ImageFormat format, FileBytes file);

// Read and decode the picture at `path`. Throws tolvane::Failure "Failed to open image: ..."
// with status 101.
Picture load_picture(const std::string& path);

}  // namespace quantara
