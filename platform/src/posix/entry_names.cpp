/*
 * Compares names byte for byte, so case and Unicode form count.
 */
#include "entry_names.hpp"

namespace tolvane {

bool same_entry_name(std::string_view a, std::string_view b) { return a == b; }

}  // namespace tolvane
