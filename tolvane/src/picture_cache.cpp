#include "picture_cache.hpp"

#include "failure.hpp"
#include "directory.hpp"
#include "load_picture.hpp"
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
            quantara::StoredPicture stored(quantara::load_picture(path));
            const std::uint8_t turn = quantara::applied_turn(stored.header().orientation, options.orient);
            kept_.emplace(CachedPicture{key, ++decoded_, std::move(stored), turn, {}});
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
        return picture.picture.convert(options);
    } catch (const Failure& failure) {
        throw Refusal{422, failure.what()};
    }
}

}  // namespace tolvane::tool
