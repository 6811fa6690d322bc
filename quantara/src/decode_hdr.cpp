/*
 * Refuses every Radiance HDR file with a DecodeError, leaving its bytes unread.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_hdr(FileBytes) { throw DecodeError("Radiance HDR pictures are not supported yet"); }

}  // namespace quantara
