/*
 * Resolves picture names against the one path given at the start, which is either a single picture
 * or a directory of them. The constructor settles which, and the other methods branch on it. For a
 * directory, listing and lookup both go through directory_entry, so a listed name is tested again,
 * against the disk as it is then, when it is asked for.
 */
#include "picture_sources.hpp"

#include <algorithm>

#include "directory.hpp"
#include "failure.hpp"
#include "load_picture.hpp"
#include "pak_reader.hpp"
#include "paths.hpp"
#include "studio_names.hpp"
#include "studio_refusal.hpp"
#include "text.hpp"

namespace tolvane::tool {

std::string joined_path(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    // Adds no second separator: "pics/" and "a.png" give "pics/a.png".
    return is_path_separator(directory.back()) ? directory + name : path_in_directory(directory, name);
}

PictureSources::PictureSources(const std::string& given) {
    const std::string source = given.empty() ? "." : given;
    PathStatus status;
    try {
        status = path_status(source);
    } catch (const IoError& error) {
        throw Failure("Failed to read '" + display_name(source) + "': " + error.description(), FATAL_STATUS);
    }
    if (status.regular_file) {
        picture_ = source;
    } else {
        // Whatever is not a regular file is taken for a directory without a test; if it cannot be
        // listed, names throws Refusal 500 later.
        directory_ = source;
        directory_real_ = real_path(directory_).value_or(directory_);
    }
}

std::string PictureSources::folder() const {
    return single() ? split_final_component(picture_).directory : directory_;
}

// The path of the directory's entry `name`, when it is a regular file in the directory (a link
// only when what it leads to lies inside the directory too).
std::optional<std::string> PictureSources::directory_entry(const std::string& name) const {
    if (directory_.empty() || !is_plain_name(name)) return std::nullopt;
    const std::string path = joined_path(directory_, name);
    const auto status = status_following_links(path);
    if (!status || !status->regular_file) return std::nullopt;
    const auto real = real_path(path);
    // Inside the directory: its real path, then a separator (the system's own; the root ends in one).
    const std::string& top = directory_real_;
    // The prefix alone is not enough: with "/pics" as the top, "/pics2/a.png" matches it but has
    // "2" where a separator must stand. A top such as "/" already ends in a separator, which the
    // second test accepts.
    const bool inside = real && real->size() > top.size() && real->compare(0, top.size(), top) == 0 &&
                        (is_path_separator((*real)[top.size()]) || (!top.empty() && is_path_separator(top.back())));
    if (!inside) return std::nullopt;
    return path;
}

std::vector<std::string> PictureSources::names(std::vector<std::string>& not_utf8) const {
    // The path exactly as given serves as the name, and find accepts only that same string.
    if (single()) return {picture_};
    std::vector<std::string> names;
    try {
        DirectoryListing listing = DirectoryListing::open(directory_);
        while (const auto name = listing.next()) {
            if (!quantara::format_for_path(*name)) continue;
            if (!is_valid_utf8(*name)) {
                // Reported in its escaped form and kept out of the result, without asking
                // directory_entry about it.
                not_utf8.push_back(display_name(*name));
            } else if (directory_entry(*name)) {
                names.push_back(*name);
            }
        }
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to read '" + display_name(directory_) + "': " + error.description()};
    }
    std::sort(names.begin(), names.end());
    std::sort(not_utf8.begin(), not_utf8.end());
    return names;
}

Source PictureSources::find(const std::string& name) const {
    if (single()) {
        if (name != picture_) throw Refusal{404, "No such picture: " + display_name(name)};
        return {picture_, picture_, {}};
    }
    const auto path = directory_entry(name);
    // A missing entry, one that leads outside the directory and one whose name has no known
    // picture format all get the same 404.
    if (!path || !quantara::format_for_path(name)) throw Refusal{404, "No such picture: " + display_name(name)};
    return {*path, *path, {}};
}

}  // namespace tolvane::tool
