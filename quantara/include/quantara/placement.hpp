// The words that place a conversion's crop or fitted picture ("--gravity", "--focus").
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quantara {

// Which part of the picture the crop keeps ("--gravity"), or where a fitted picture stands
// ("--fit"). The compass words mean the edge or corner that stays; Focus centres on a chosen point
// ("--focus"), Attention on what draws the eye (attention.hpp).
enum class Gravity : std::uint8_t {
    Centre,
    North,
    South,
    East,
    West,
    NorthWest,
    NorthEast,
    SouthWest,
    SouthEast,
    Attention,
    Focus,
};

// The words "--gravity" takes, in the order its message lists them; "center" is read as "centre".
inline constexpr std::array<std::pair<std::string_view, Gravity>, 11> GRAVITY_WORDS = {{
    {"centre", Gravity::Centre},
    {"north", Gravity::North},
    {"south", Gravity::South},
    {"east", Gravity::East},
    {"west", Gravity::West},
    {"northwest", Gravity::NorthWest},
    {"northeast", Gravity::NorthEast},
    {"southwest", Gravity::SouthWest},
    {"southeast", Gravity::SouthEast},
    {"attention", Gravity::Attention},
    {"center", Gravity::Centre},
}};

// A point of the picture in fractions of its width and height, 0 to 1 each.
struct FocusPoint {
    double x = 0.5;
    double y = 0.5;
    friend bool operator==(const FocusPoint&, const FocusPoint&) = default;
};

}  // namespace quantara
