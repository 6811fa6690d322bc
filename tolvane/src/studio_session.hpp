// A running studio's state (its token, its pictures, uploads and cache) and its answer to each
// kind of request the page sends.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "convert.hpp"
#include "picture_cache.hpp"
#include "picture_sources.hpp"
#include "studio_project.hpp"
#include "studio_request.hpp"
#include "studio_uploads.hpp"

namespace tolvane::tool {

// What a studio keeps between requests; each answer is a body, or a Refusal thrown.
class StudioSession {
public:
    // Throws tolvane::Failure when the output directory cannot be made or the pictures cannot be
    // read, or no token can be made.
    explicit StudioSession(const StudioCommand& command);
    StudioSession(const StudioSession&) = delete;
    StudioSession& operator=(const StudioSession&) = delete;

    const std::string& token() const noexcept { return token_; }

    // The page's file `name` ("studio.html", "studio.css", "studio.js") with the token in it.
    std::string page_file(std::string_view name) const;
    // The pictures to choose from, whether there is only one, the upload limit, and the project:
    // its file, whether it exists, and each picture's line, as JSON.
    std::string list_json() const;
    // The source picture as the page draws it, as a PNG.
    std::string source_png(const StudioRequest& request);
    // A conversion as the page draws it (see conversion_answer).
    std::string convert_answer(const StudioRequest& request);
    // The .pix file of a conversion, for the page to hand to the browser as a download.
    std::string pix_download(const StudioRequest& request);
    // Writes the .pix file of a conversion into the output directory, and the picture's line into
    // the project file (started only when the page asks); what was saved, its size, the command
    // that makes the same file, and the line written, as JSON.
    std::string save_json(const StudioRequest& request);
    // Keeps an upload; its number and name as JSON.
    std::string upload(const StudioRequest& request);

private:
    Source source_of(const StudioRequest& request) const;
    // The cached picture of `source`, read as `options` say. Throws Refusal.
    CachedPicture& picture_of(const Source& source, const quantara::ConvertOptions& options);
    quantara::ConvertOptions parse_arguments(const Source& source, const std::string& output,
                                             const std::vector<std::string>& arguments) const;
    std::vector<std::uint8_t> pix_bytes(const Source& source, const quantara::ConvertOptions& options);

    std::string token_;
    std::string out_shown_;  // the output directory as given ("" for the current one)
    PictureSources sources_;
    ProjectPlace project_;  // the Tolvanefile of the pictures' folder
    UploadStore uploads_;
    std::mutex mutex_;  // one conversion at a time, and the cache and uploads with it
    PictureCache cache_;
};

}  // namespace tolvane::tool
