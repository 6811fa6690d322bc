/*
 * Refuses every JPEG file with a DecodeError, without reading its bytes.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_jpeg(FileBytes) { throw DecodeError("JPEG pictures are not supported yet"); }

}  // namespace quantara
