// A folder of the program's own under the user's temporary folder, for files kept while the
// program runs, removed with what it holds when the object goes away.
#pragma once

#include <string>

namespace tolvane {

class PrivateFolder {
public:
    // Makes a new folder named `prefix` and a random part, that only this user may enter, in the
    // temporary folder (TMPDIR or /tmp; on Windows the user's temporary folder). Throws IoError.
    // On Windows the name also holds the process id ("<prefix><id>-<12 hex digits>"), and the
    // folders of that form left by processes that have ended are removed first.
    static PrivateFolder create(const std::string& prefix);

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    // Removes the files in the folder, then the folder; what cannot be removed stays.
    ~PrivateFolder();

    const std::string& path() const noexcept { return path_; }
    // The path of the entry `name` of the folder.
    std::string path_of(const std::string& name) const;
    // Removes the file `name` of the folder, if it is there.
    void remove_file(const std::string& name) const noexcept;

private:
    explicit PrivateFolder(std::string path) noexcept : path_(std::move(path)) {}
    // Removes the empty folder `path`, quietly: each system's own.
    static void remove_folder(const std::string& path) noexcept;
    std::string path_;  // empty once moved from
};

}  // namespace tolvane
