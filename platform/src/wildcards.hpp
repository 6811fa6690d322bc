// Arguments with '*' and '?' turned into the paths they match, as Windows programs do for
// themselves: a Windows shell hands such an argument on as it was typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Whether `name` matches `pattern`: '*' stands for any run of characters, '?' for one character
// (a whole UTF-8 sequence), anything else for itself, the letters A to Z in either case.
bool matches_wildcard(std::string_view pattern, std::string_view name) noexcept;

// The paths that `argument` stands for. When it names nothing that exists and its final
// component holds '*' or '?', they are the entries of its directory that the component matches,
// each after the directory part as typed ("roms\*.bin" gives "roms\basic2000.bin", ...), sorted
// by name with A to Z before their lower case (the letters' case aside first, then byte order).
// Otherwise, and when nothing matches or the directory cannot be listed, the argument as it is.
std::vector<std::string> expand_wildcards(const std::string& argument);

}  // namespace tolvane
