// The transparency key: which pixels count as background when trimming and as see-through in the
// final picture.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quantara {

enum class KeyMode : std::uint8_t { Alpha = 0, Black = 1, White = 2, None = 3 };

// The mode words of "--transparent", in the order messages list them.
inline constexpr std::array<std::pair<std::string_view, KeyMode>, 4> KEY_MODE_WORDS = {{
    {"alpha", KeyMode::Alpha},
    {"black", KeyMode::Black},
    {"white", KeyMode::White},
    {"none", KeyMode::None},
}};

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
