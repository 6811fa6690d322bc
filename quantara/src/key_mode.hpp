// The transparency key: which pixels count as background when trimming and as see-through in the
// final picture.
#pragma once

#include <cstdint>
#include <string_view>

namespace quantara {

enum class KeyMode : std::uint8_t { Alpha = 0, Black = 1, White = 2, None = 3 };

// The name printed in the summary line: "Alpha", "Black", "White" or "None".
constexpr std::string_view key_mode_name(KeyMode mode) noexcept {
    switch (mode) {
        case KeyMode::Black: return "Black";
        case KeyMode::White: return "White";
        case KeyMode::None: return "None";
        case KeyMode::Alpha: break;
    }
    return "Alpha";
}

}  // namespace quantara
