// The studio's picture and plan cache: the last picture decoded, and what its conversions worked
// out, kept while the page changes the options of one picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert.hpp"

namespace tolvane::tool {

// A decoded, upright picture and what was made from it so far.
struct CachedPicture {
    std::string key;
    std::uint64_t version = 0;  // counts the pictures decoded, so that the page knows a new one
    // Shared with a source view being made outside the studio's lock.
    std::shared_ptr<const quantara::Picture> upright;
    std::string view_png;  // made when first asked for
    // What the picture's trim and attention measured, kept for the next change.
    std::unique_ptr<quantara::PictureMeasures> measures;
    // The picture scaled for the last change, and the plan it was scaled for: a change that leaves
    // the plan as it was (the dither mode, the tone, the border index) only finishes it again.
    std::optional<quantara::ConversionPlan> plan;
    std::optional<quantara::ScaledPicture> scaled;
};

// The one picture kept, decoded again when another is asked for or its file changes on disk.
class PictureCache {
public:
    // The picture at `path` as a conversion with `options` reads it (turned upright unless
    // options.orient is false). Throws Refusal 422 with the conversion's message when it cannot be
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

// The final picture of a conversion of `picture` with `options`: measured and scaled only as far as
// the last conversion's measures and scaled picture do not already give it, and the same as
// quantara::prepare_final_picture gives. Throws Refusal 422 with the conversion's message.
quantara::FinalPicture final_picture(CachedPicture& picture, const quantara::ConvertOptions& options);

}  // namespace tolvane::tool
