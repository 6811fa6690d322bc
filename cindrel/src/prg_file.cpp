/*
 * Turns a finished memory image into a .prg file, with the load address in front.
 */
#include "prg_file.hpp"

namespace cindrel {

tolvane::Bytes prg_file_content(const MemoryImage& image) {
    tolvane::Bytes content;
    content.reserve(image.bytes.size() + PRG_HEADER_BYTES);
    content.push_back(static_cast<std::uint8_t>(image.start & 0xFF));
    content.push_back(static_cast<std::uint8_t>(image.start >> 8));
    content.insert(content.end(), image.bytes.begin(), image.bytes.end());
    return content;
}

void write_prg_file(const std::string& path, const MemoryImage& image) {
    const tolvane::Bytes content = prg_file_content(image);
    // The content is complete before this call, so a failed allocation above leaves an existing
    // file untouched.
    tolvane::OutputFile file = tolvane::OutputFile::create(path);
    file.write(std::span<const std::uint8_t>(content));
}

}  // namespace cindrel
