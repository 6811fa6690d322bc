/*
 * Refuses every TGA file with a DecodeError, whatever bytes it is given.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_tga(FileBytes) { throw DecodeError("TGA pictures are not supported yet"); }

}  // namespace quantara
