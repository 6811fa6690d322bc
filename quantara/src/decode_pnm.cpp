/*
 * Refuses every PNM or PAM file with a DecodeError, its bytes unread.
 */
#include "decoders.hpp"

namespace quantara {

Picture decode_pnm(FileBytes) { throw DecodeError("PNM and PAM pictures are not supported yet"); }

}  // namespace quantara
