// Writing the ".pix" file.
#pragma once

#include <cstdint>
#include <string>

#include "files.hpp"
#include "pix4_format.hpp"
#include "quantize.hpp"

namespace quantara {

// Create (or empty) the file at `path` and write the picture through one 8192-byte buffer. The
// file is returned still open; it closes when the result goes away.
// Throws tolvane::Failure: "Error creating file: <description>" (status 101) when the file cannot
// be created, a generic fatal report (status 101) when a write fails, and a message of its own
// when a size does not fit the header (checked before the file is created).
tolvane::OutputFile write_pix4_file(const std::string& path, std::uint32_t width, std::uint32_t height,
                                    const IndexBuffer& indices);

}  // namespace quantara
