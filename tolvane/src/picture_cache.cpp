#include "picture_cache.hpp"

#include "failure.hpp"
#include "directory.hpp"
#include "studio_refusal.hpp"

namespace tolvane::tool {
namespace {

// The key under which a decoded picture is kept: the file, as it is on disk now, and whether it is
// turned upright. A file replaced or rewritten, even with its old size and time, has a new key.
std::string picture_key(const std::string& path, bool orient) {
    PathStatus stamp;
    try {
        stamp = path_status(path);
    } catch (const IoError& error) {
        throw Refusal{422, "Failed to open image: " + std::string(error.description())};
    }
    return path + (orient ? "\n1\n" : "\n0\n") + std::to_string(stamp.size) + " " + std::to_string(stamp.identity.device) +
           ":" + std::to_string(stamp.identity.inode) + " " + std::to_string(stamp.modified) + " " +
           std::to_string(stamp.changed);
}

}  // namespace

CachedPicture& PictureCache::picture(const std::string& path, const quantara::ConvertOptions& options) {
    const std::string key = picture_key(path, options.orient);
    if (!kept_ || kept_->key != key) {
        // The old picture goes first: two large pictures need not fit at once.
        kept_.reset();
        try {
            kept_ = CachedPicture{key, ++decoded_,
                                  std::make_shared<const quantara::Picture>(quantara::load_upright_picture(options)),
                                  {}, nullptr, std::nullopt, std::nullopt};
        } catch (const Failure& failure) {
            throw Refusal{422, failure.what()};
        }
    }
    return *kept_;
}

void PictureCache::keep_view(std::uint64_t version, std::string png) {
    if (kept_ && kept_->version == version) kept_->view_png = std::move(png);
}

void PictureCache::forget(const std::string& path) {
    if (kept_ && kept_->key.starts_with(path + "\n")) kept_.reset();
}

quantara::FinalPicture final_picture(CachedPicture& picture, const quantara::ConvertOptions& options) {
    try {
        if (!picture.measures) {
            picture.measures = std::make_unique<quantara::PictureMeasures>(*picture.upright, quantara::ORIENT_AS_STORED);
        }
        const quantara::ConversionPlan plan =
            quantara::plan_conversion(quantara::upright_header(*picture.upright), options, *picture.measures);
        if (!picture.scaled || picture.plan != plan) {
            picture.scaled.reset();
            picture.scaled = quantara::scale_for_plan(*picture.upright, plan);
            picture.plan = plan;
        }
        return quantara::finish_final_picture(*picture.scaled, options);
    } catch (const Failure& failure) {
        throw Refusal{422, failure.what()};
    }
}

}  // namespace tolvane::tool
