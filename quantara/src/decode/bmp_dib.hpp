// Device-independent bitmaps (DIB): the picture inside a BMP file and the bitmap entries of an
// icon. The code lives in decode_bmp.cpp; the icon decoder reuses it for its bitmap entries.
#pragma once

#include "decoders.hpp"

namespace quantara {

// An icon's bitmap entry: an info header whose height counts two bitmaps, the colour (XOR)
// bitmap and below it the 1-bit transparency (AND) mask; no file header before it. The result is
// RGBA8: a set mask bit makes the pixel transparent, unless a 32-bit bitmap carries its own alpha.
Picture decode_icon_bitmap(FileBytes entry);

}  // namespace quantara
