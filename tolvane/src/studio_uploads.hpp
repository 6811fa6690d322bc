// The pictures sent to the studio from the browser, kept as files of a private folder while the
// studio runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture_sources.hpp"
#include "private_folder.hpp"
#include "studio_request.hpp"

namespace tolvane::tool {

// The largest upload the server takes; a larger one is answered with status 413.
inline constexpr std::uint64_t STUDIO_UPLOAD_LIMIT = 64ull << 20;

// "The upload is larger than 64 MiB".
std::string upload_too_large();

// The uploads, numbered from 0 in the order they were taken; the newest UPLOADS_KEPT are kept.
class UploadStore {
public:
    // Without a folder for them (it could not be made), every upload is refused.
    UploadStore();

    // Reads the body of an upload into a new file of the folder and returns the file's path. An
    // upload is the picture's bytes as the request's body, with or without a length (chunked),
    // counted against the limit as it comes (a stated length over it is refused before: see
    // studio_server.cpp). Throws Refusal.
    std::string receive(const StudioRequest& request);

    // Takes the file at `path` that receive() made as the next upload, sent as the file `name`, and
    // returns its number; the paths of the oldest uploads removed to make room are added to
    // `removed`.
    std::size_t take(const std::string& path, const std::string& name, std::vector<std::string>& removed);

    // The upload whose number is `id` (decimal digits). Throws Refusal 404 for a number never
    // given, 410 for an upload removed.
    Source source_of(std::string_view id) const;

private:
    std::optional<PrivateFolder> folder_;
    std::atomic<std::uint64_t> received_ = 0;  // files made, for their names
    std::map<std::size_t, Source> kept_;         // by number; the oldest are removed
    std::size_t taken_ = 0;
};

}  // namespace tolvane::tool
