// Removing private folders: one with the files in it, and those that programs which have ended
// left behind (a studio whose console was closed, or that was killed, has no time to remove its
// own). Only the Windows side includes this.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::windows {

// The name of a private folder of this process: `prefix`, the process id, '-' and `random_hex`.
std::wstring private_folder_name(const std::wstring& prefix, const std::wstring& random_hex);

// Removes the files in `folder`, then the folder; a folder inside, or a file that cannot be
// removed, keeps it there.
void remove_folder_and_files(const std::wstring& folder) noexcept;

// Removes, from the folder `temporary` (ending in a separator), every folder named
// private_folder_name(prefix, <twelve lower-case hex digits>) for a process that is no longer
// running, with the files in it. A link, a file, a name of another form, and a folder whose
// process runs, or cannot be asked about, stay; what cannot be removed stays as well.
void remove_stale_private_folders(const std::wstring& temporary, const std::wstring& prefix) noexcept;

}  // namespace tolvane::windows
