/*
 * Refuses every PNG file with a DecodeError, without looking at its bytes.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_png(FileBytes) { throw DecodeError("PNG pictures are not supported yet"); }

}  // namespace quantara
