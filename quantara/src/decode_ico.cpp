/*
 * Refuses every ICO file with a DecodeError, whatever its bytes hold.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_ico(FileBytes) { throw DecodeError("ICO pictures are not supported yet"); }

}  // namespace quantara
