/*
 * Moves, empties and removes a private folder through the system's own remove_file and
 * remove_folder.
 */
#include "private_folder.hpp"

#include <utility>
#include <vector>

#include "directory.hpp"
#include "paths.hpp"

namespace tolvane {

// A plain move leaves the source string unspecified; it must be empty, or its destructor would
// remove the folder too.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    try {
        DirectoryListing listing = DirectoryListing::open(path_);
        std::vector<std::string> names;
        while (const auto name = listing.next()) names.push_back(*name);
        for (const std::string& name : names) remove_file(name);
    } catch (...) {
        // What cannot be listed stays.
    }
    remove_folder(path_);
}

std::string PrivateFolder::path_of(const std::string& name) const { return path_ + PATH_SEPARATOR + name; }

}  // namespace tolvane
