#include "decoders.hpp"

namespace quantara {

Picture decode_exr(FileBytes) { throw DecodeError("OpenEXR pictures are not supported yet"); }

}  // namespace quantara
