#include "decoders.hpp"

namespace quantara {

Picture decode_gif(FileBytes) { throw DecodeError("GIF pictures are not supported yet"); }

}  // namespace quantara
