/*
 * Refuses BMP input with a DecodeError, without reading the bytes.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_bmp(FileBytes) { throw DecodeError("BMP pictures are not supported yet"); }

}  // namespace quantara
