// tolvane list and tolvane extract: a ".pak" archive checked, listed and unpacked.
#pragma once

#include "command_line.hpp"

namespace tolvane::tool {

// Prints the records as a table, then "OK" (status 0) or the first rule the archive breaks
// (status 2). Throws tolvane::Failure when the archive cannot be read (status 101).
int run_list(const ListCommand& command);

// Writes every entry as a file in the directory, after the whole archive has been checked.
// Throws tolvane::Failure on a broken archive or an unsafe name (status 2, nothing written) or on
// an existing file without --force, and when reading or writing fails (status 101).
int run_extract(const ExtractCommand& command);

}  // namespace tolvane::tool
