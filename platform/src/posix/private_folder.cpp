/*
 * Makes the private folder with mkdtemp and removes single files and the emptied folder, ignoring
 * failures of removal.
 */
#include "private_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "failure.hpp"

namespace tolvane {

PrivateFolder PrivateFolder::create(const std::string& prefix) {
    const char* temporary = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also keeps back() below off an empty string.
    std::string pattern = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    // mkdtemp makes it with permissions 0700.
    if (mkdtemp(pattern.data()) == nullptr) throw IoError(describe_os_error(errno));
    return PrivateFolder(std::move(pattern));
}

void PrivateFolder::remove_file(const std::string& name) const noexcept {
    try {
        unlink(path_of(name).c_str());
    } catch (...) {
    }
}

void PrivateFolder::remove_folder(const std::string& path) noexcept { rmdir(path.c_str()); }

}  // namespace tolvane
