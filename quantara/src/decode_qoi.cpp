/*
 * Refuses every QOI file with a DecodeError before reading any byte.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_qoi(FileBytes) { throw DecodeError("QOI pictures are not supported yet"); }

}  // namespace quantara
