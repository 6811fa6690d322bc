/*
 * Refuses every farbfeld file with a DecodeError, reading none of its bytes.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_farbfeld(FileBytes) { throw DecodeError("farbfeld pictures are not supported yet"); }

}  // namespace quantara
