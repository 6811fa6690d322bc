// One decoder per input format. Each takes the whole file's bytes and returns the picture in the
// file's own layout where Picture has it, or throws DecodeError with a description. Files are
// untrusted: every decoder checks what it reads and keeps to DECODE_MEMORY_LIMIT.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "file_chunks.hpp"
#include "picture.hpp"
#include "row_source.hpp"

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

// The formats whose rows can be had in file order without the whole picture: the same pictures
// and the same refusals as the whole decoders, the file read a piece at a time. A decoder may
// refuse at the start (reading the header), at any row, or when the source is finished.
std::unique_ptr<RowSource> stream_jpeg(std::unique_ptr<FileChunks> file);
// None for an interlaced picture, whose rows do not come in order.
std::unique_ptr<RowSource> stream_png(std::unique_ptr<FileChunks> file);
// None unless the picture keeps its own precision in strips of all its samples together, stored
// from the top (tiles, planes and the kinds read through libtiff's RGBA reader are decoded whole).
std::unique_ptr<RowSource> stream_tiff(std::unique_ptr<FileChunks> file);
// None unless the file starts as a lossy still picture without alpha.
std::unique_ptr<RowSource> stream_webp(std::unique_ptr<FileChunks> file);

}  // namespace quantara
