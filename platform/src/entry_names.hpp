// Names that a directory of this system cannot hold as given: those Windows refuses, reads as a
// device or changes, and two names that it takes for one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// Why Windows cannot hold a file named `name` (one entry's name, valid UTF-8) as it is, on any
// system; nothing when it can:
// - "name is the device CON on Windows": a device's name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
//   COM0 to COM9 and LPT0 to LPT9, also with a superscript 1, 2 or 3, the letters in any case),
//   alone or before a dot ("aux.txt") or spaces;
// - "name ends in '.', which Windows drops" (or ' ');
// - "name holds ':', which Windows does not allow" (or '<', '>', '"', '/', '\', '|', '?', '*',
//   or a control character, shown as "a control character").
std::optional<std::string> windows_entry_name_problem(std::string_view name);

// The same for this system: the Windows rules on Windows, nothing on POSIX systems.
std::optional<std::string> entry_name_problem(std::string_view name);

// Whether `a` and `b` name the same entry of a directory: on Windows regardless of the letters'
// case, as its file systems compare names ("Name.txt" and "name.txt"); on POSIX systems only when
// they are the same bytes.
bool same_entry_name(std::string_view a, std::string_view b);

}  // namespace tolvane
