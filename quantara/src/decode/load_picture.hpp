// Loading the input picture: the format comes from the file name's extension alone.
#pragma once

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "decoders.hpp"
#include "failure.hpp"

namespace quantara {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Pnm, Tiff, Tga, Dds, Bmp, Ico, Hdr, Exr, Farbfeld, Qoi, Avif };

// The format for the extension of `path` (the text after the last "." of its last component,
// compared without regard to ASCII case), or none for a missing or unknown extension.
std::optional<ImageFormat> format_for_path(std::string_view path);

// The failure of loading a picture: "Failed to open image: <description>", status 101.
class LoadFailure : public tolvane::Failure {
public:
    explicit LoadFailure(std::string message) : tolvane::Failure(std::move(message), tolvane::FATAL_STATUS) {}
};

// Throws LoadFailure "Failed to open image: <description>".
[[noreturn]] void refuse_load(const std::string& description);

// Decode `file` as `format`. Throws DecodeError; avif is refused here.
Picture decode_as(ImageFormat format, FileBytes file);

// Read and decode the picture at `path`. Throws tolvane::Failure "Failed to open image: ..."
// with status 101.
Picture load_picture(const std::string& path);

// The rows of the picture at `path`, read from the file a piece at a time, when its format can
// give them in order; none otherwise. The same pictures and the same refusals as load_picture:
// failures here, and those of the source's `rows` and `finish` passed through
// `as_load_failure`, throw the Failure that load_picture throws for the same file.
std::unique_ptr<RowSource> open_picture_rows(const std::string& path);

// Runs `step` and turns a decoder's failure (DecodeError, tolvane::IoError, std::bad_alloc) into
// load_picture's Failure.
template <class Step>
decltype(auto) as_load_failure(Step&& step) {
    try {
        return step();
    } catch (const DecodeError& error) {
        refuse_load(error.what());
    } catch (const tolvane::IoError& error) {
        refuse_load(error.description());
    } catch (const std::bad_alloc&) {
        refuse_load(tolvane::OUT_OF_MEMORY);
    }
}

}  // namespace quantara
