/*
 * Keeps uploaded pictures as files in a private folder and finds them again by number. An upload
 * takes two steps: receive streams the body into a file and returns its path, then take gives that
 * path a number and removes the oldest uploads beyond the limit. The session calls receive without
 * its mutex, but take and source_of, which share the table of kept uploads, with it held.
 */
#include "studio_uploads.hpp"

#include <algorithm>
#include <cctype>

#include "failure.hpp"
#include "safe_output.hpp"
#include "studio_names.hpp"
#include "studio_refusal.hpp"
#include "pak_reader.hpp"

namespace tolvane::tool {
namespace {

// The largest number of uploads kept at once: a new one beyond it removes the oldest.
constexpr std::size_t UPLOADS_KEPT = 8;

}  // namespace

std::string upload_too_large() {
    // The shift turns bytes into whole MiB: 67108864 >> 20 is 64.
    return "The upload is larger than " + std::to_string(STUDIO_UPLOAD_LIMIT >> 20) + " MiB";
}

UploadStore::UploadStore() {
    try {
        folder_.emplace(PrivateFolder::create("tolvane-studio-"));
    } catch (const IoError&) {
        // Uploads are refused, with the reason, when there is no folder for them.
    }
}

std::string UploadStore::receive(const StudioRequest& request) {
    const std::string name = request.get_param_value("name");
    if (!is_plain_name(name)) throw Refusal{400, "An upload needs a plain file name, not " + display_name(name)};
    if (!folder_) throw Refusal{500, "There is no folder for uploads"};
    if (request.is_multipart_form_data()) {
        throw Refusal{415, "An upload is the picture's own bytes as the body, not a form"};
    }
    // Kept under a name of our own with the upload's extension, which chooses the decoder.
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    // The length counts the dot, which the character test skips: ".png" is kept, ".p-g" is cleared
    // and the upload stored without an extension.
    if (extension.size() > 12 || !std::all_of(extension.begin() + (extension.empty() ? 0 : 1), extension.end(),
                                               [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
        extension.clear();
    }
    const std::string stored = "upload-" + std::to_string(received_++) + extension;
    std::uint64_t received = 0;
    bool too_large = false;
    try {
        const TargetDirectory directory = TargetDirectory::open(folder_->path());
        PendingFile file = PendingFile::create(directory, stored);
        const bool whole = request.read_body([&](std::span<const char> piece) {
            received += piece.size();
            // Counts the bytes that really come, before writing them; exactly the limit still
            // passes.
            if (received > STUDIO_UPLOAD_LIMIT) {
                too_large = true;
                return false;
            }
            file.write({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
            return true;
        });
        // read_body returns false both for a stop from here and for a broken body, so the flag is
        // asked first.
        if (too_large) throw Refusal{413, upload_too_large()};
        if (!whole) throw Refusal{400, "The upload ended before its last byte"};
        file.finish();
        file.take_name(false);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to keep the upload: " + std::string(error.description())};
    }
    return folder_->path_of(stored);
}

std::size_t UploadStore::take(const std::string& path, const std::string& name, std::vector<std::string>& removed) {
    const std::size_t number = taken_++;
    kept_[number] = Source{path, path, name};
    while (kept_.size() > UPLOADS_KEPT) {
        // The first entry is the oldest because numbers only grow, which needs the table ordered
        // by number.
        const auto oldest = kept_.begin();
        // Cuts the folder and one separator off: "/tmp/x/upload-3.png" in "/tmp/x" gives
        // "upload-3.png". This must come before the path is moved away.
        folder_->remove_file(oldest->second.path.substr(folder_->path().size() + 1));
        removed.push_back(std::move(oldest->second.path));
        kept_.erase(oldest);
    }
    return number;
}

Source UploadStore::source_of(std::string_view id) const {
    std::size_t number = 0;
    for (const char c : id) {
        // Testing the size before each further digit keeps the number at 1000009 or less, so it
        // cannot overflow.
        if (c < '0' || c > '9' || number > 100000) throw Refusal{404, "No such upload: " + display_name(id)};
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    // An empty id would otherwise read as upload 0. After uploads 0 to 9, "10" is unknown (404),
    // while "1" was dropped (410).
    if (id.empty() || number >= taken_) throw Refusal{404, "No such upload: " + display_name(id)};
    const auto found = kept_.find(number);
    if (found == kept_.end()) {
        throw Refusal{410, "The upload was removed to make room for newer ones: open the picture again"};
    }
    return found->second;
}

}  // namespace tolvane::tool
