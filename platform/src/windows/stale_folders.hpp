// The private folders that programs which have ended left behind (a studio whose console was
// closed, or that was killed, has no time to remove its own). Only the Windows side includes this.
#pragma once

#include <string>
#include <vector>

namespace tolvane::windows {

// The name of a private folder of this process: `prefix`, the process id, '-' and `random_hex`.
std::string private_folder_name(const std::string& prefix, const std::string& random_hex);

// The folders in the folder `temporary` (ending in a separator) named
// private_folder_name(prefix, <twelve lower-case hex digits>) for a process that is no longer
// running. A link, a file, a name of another form, and a folder whose process runs, or cannot be
// asked about, are not among them.
std::vector<std::wstring> stale_private_folders(const std::wstring& temporary, const std::wstring& prefix) noexcept;

}  // namespace tolvane::windows
