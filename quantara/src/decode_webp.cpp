/*
 * Refuses every WebP file with a DecodeError, its bytes left unread.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_webp(FileBytes) { throw DecodeError("WebP pictures are not supported yet"); }

}  // namespace quantara
