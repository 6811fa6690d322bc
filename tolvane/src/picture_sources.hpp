// The pictures the studio was started on: the entries of a directory that are pictures and lie
// inside it, or the one picture given.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvane::tool {

// A picture the page may ask for: an entry of the directory, the one picture, or an upload.
struct Source {
    std::string path;   // where it is read
    std::string shown;  // how the command line names it
    std::string named;  // for an upload, the file name it came with: messages say it in place of `path`
};

// The path of the entry `name` of `directory` ("" for the current one), joined with '/'.
std::string joined_path(const std::string& directory, const std::string& name);

// The directory or the one picture that the studio shows.
class PictureSources {
public:
    // `given` is a directory or a picture ("" for the current directory). Throws tolvane::Failure
    // when it cannot be read.
    explicit PictureSources(const std::string& given);

    // Whether the studio shows one picture.
    bool single() const noexcept { return !picture_.empty(); }

    // The folder the pictures come from: the directory, or the one that holds the one picture.
    std::string folder() const;

    // The names the page lists: the one picture, or the directory's pictures in byte order. The
    // pictures whose names are not UTF-8, which a page cannot ask for, are added to `not_utf8` as
    // display_name() shows them, in byte order. Throws Refusal 500 when the directory cannot be read.
    std::vector<std::string> names(std::vector<std::string>& not_utf8) const;

    // The picture the page calls `name`. Throws Refusal 404 when there is none.
    Source find(const std::string& name) const;

private:
    std::optional<std::string> directory_entry(const std::string& name) const;

    std::string directory_;       // the directory given, or empty for one picture
    std::string directory_real_;  // its real path
    std::string picture_;         // the one picture given, or empty
};

}  // namespace tolvane::tool
