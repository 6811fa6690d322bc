/*
 * Refuses every TIFF file with a DecodeError, reading nothing from it.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_tiff(FileBytes) { throw DecodeError("TIFF pictures are not supported yet"); }

}  // namespace quantara
