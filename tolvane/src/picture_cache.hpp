// The studio's picture and plan cache: the last picture decoded, and what its conversions worked
// out, kept while the page changes the options of one picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert.hpp"

namespace tolvane::tool {

// A decoded picture and what was made from it so far.
struct CachedPicture {
    std::string key;
    std::uint64_t version = 0;  // counts the pictures decoded, so that the page knows a new one
    // The picture as stored, with what its conversions measured and scaled, kept for the next
    // change: a change that leaves the trim's area, the window and the scale as they were (the
    // dither mode, the tone, the border index) only keys and tones the scaled window again.
    quantara::StoredPicture picture;
    std::uint8_t turn = quantara::ORIENT_AS_STORED;  // how it is turned upright for the page
    std::string view_png;                            // made when first asked for
};

// The one picture kept, decoded again when another is asked for or its file changes on disk.
class PictureCache {
public:
    // The picture at `path`, kept with the turn a conversion with `options` gives it (upright
    // unless options.orient is false). Throws Refusal 422 with the conversion's message when it cannot be
    // read.
    CachedPicture& picture(const std::string& path, const quantara::ConvertOptions& options);

    // Keeps the source view of the picture numbered `version`, unless another has been decoded
    // since.
    void keep_view(std::uint64_t version, std::string png);

    // Lets go of the picture at `path`, when it is the one kept.
    void forget(const std::string& path);

private:
    std::optional<CachedPicture> kept_;
    std::uint64_t decoded_ = 0;
};

// The final picture of a conversion of `picture` with `options` (see quantara::StoredPicture),
// the same as quantara::prepare_final_picture gives. Throws Refusal 422 with the conversion's
// message.
quantara::FinalPicture final_picture(CachedPicture& picture, const quantara::ConvertOptions& options);

}  // namespace tolvane::tool
