// The ".prg" load file: the image's start address, 16-bit little-endian, then the image.
#pragma once

#include <cstddef>
#include <string>

#include "files.hpp"
#include "rom_image.hpp"

namespace cindrel {

// The load address in front of the image.
inline constexpr std::size_t PRG_HEADER_BYTES = 2;

// The whole file content: two header bytes (low byte of `start` first), then `image.bytes`.
tolvane::Bytes prg_file_content(const MemoryImage& image);

// Create or truncate `path` and write the file content in one pass. Throws tolvane::IoError; a
// file already created stays as far as it was written.
void write_prg_file(const std::string& path, const MemoryImage& image);

}  // namespace cindrel
