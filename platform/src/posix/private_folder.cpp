#include "private_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "directory.hpp"
#include "failure.hpp"

namespace tolvane {

PrivateFolder PrivateFolder::create(const std::string& prefix) {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    if (pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    // mkdtemp makes it with permissions 0700.
    if (mkdtemp(pattern.data()) == nullptr) throw IoError(describe_os_error(errno));
    return PrivateFolder(std::move(pattern));
}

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
    rmdir(path_.c_str());
}

std::string PrivateFolder::path_of(const std::string& name) const { return path_ + "/" + name; }

void PrivateFolder::remove_file(const std::string& name) const noexcept {
    try {
        unlink(path_of(name).c_str());
    } catch (...) {
    }
}

}  // namespace tolvane
