/*
 * Refuses DDS input with a DecodeError, without reading the bytes.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_dds(FileBytes) { throw DecodeError("DDS pictures are not supported yet"); }

}  // namespace quantara
