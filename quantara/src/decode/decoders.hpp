// One decoder per input format. Each takes the whole file's bytes and returns the picture in the
// file's own layout where Picture has it, or throws DecodeError with a description. Files are
// untrusted: every decoder checks what it reads and keeps to DECODE_MEMORY_LIMIT.
#pragma once

#include <cstdint>
#include <span>

#include "picture.hpp"

namespace quantara {

using FileBytes = std::span<const std::uint8_t>;

Picture decode_png(FileBytes file);
Picture decode_jpeg(FileBytes file);
Picture decode_gif(FileBytes file);
Picture decode_webp(FileBytes file);
Picture decode_pnm(FileBytes file);
Picture decode_tiff(FileBytes file);
Picture decode_tga(FileBytes file);
Picture decode_dds(FileBytes file);
Picture decode_bmp(FileBytes file);
Picture decode_ico(FileBytes file);
Picture decode_hdr(FileBytes file);
Picture decode_exr(FileBytes file);
Picture decode_farbfeld(FileBytes file);
Picture decode_qoi(FileBytes file);

}  // namespace quantara
