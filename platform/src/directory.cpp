#include "directory.hpp"

#include <string_view>
#include <utility>

#include "failure.hpp"
#include "paths.hpp"

namespace tolvane {
namespace {

// What a single entry's name never holds: a separator, and on Windows a drive or a stream (':').
#if defined(_WIN32)
constexpr std::string_view NOT_IN_ENTRY_NAMES = "/\\:";
#else
constexpr std::string_view NOT_IN_ENTRY_NAMES = "/";
#endif

}  // namespace

// A name that the system resolves inside the directory itself and nowhere else.
void require_entry_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(NOT_IN_ENTRY_NAMES) != std::string::npos) {
        throw IoError(describe_os_error(OsError::InvalidArgument));
    }
}

void create_directories(const std::string& path) {
    // Every parent first, from the top: each prefix that ends just before a separator (runs of
    // separators count once). The drive, share or device prefix and the root after it exist.
    const std::size_t prefix = path_prefix_length(path);
    for (std::size_t i = prefix + 1; i < path.size(); ++i) {
        if (is_path_separator(path[i]) && !is_path_separator(path[i - 1])) create_directory(path.substr(0, i));
    }
    create_directory(path);
}

DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept {
    if (this != &other) {
        close(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DirectoryListing::~DirectoryListing() { close(handle_); }

}  // namespace tolvane
