#include "tone.hpp"

namespace quantara {

void apply_tone(RgbaPicture&, const ToneSettings&) {}

}  // namespace quantara
