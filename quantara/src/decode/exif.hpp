// The one EXIF field the converter uses: the orientation of the stored picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quantara {

// The orientation (tag 0x0112 of the first directory, a SHORT of count 1) in an EXIF block: a
// TIFF-structured block ("II*\0" or "MM\0*", then the offset of the first directory), optionally
// after an "Exif\0\0" prefix. 1 to 8 as EXIF defines them; a missing, damaged, truncated or
// out-of-range field gives 1 (the picture as stored). Never reads outside `exif`.
std::uint8_t exif_orientation(std::span<const std::byte> exif) noexcept;

}  // namespace quantara
