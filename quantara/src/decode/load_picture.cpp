/*
 * Chooses a decoder by the file name's extension and turns decode and file errors into the one
 * LoadFailure, through refuse_load. Both loading functions start with format_for_path.
 * load_picture then reads the whole file and hands its bytes to decode_as, while open_picture_rows
 * gives the file in pieces to a streaming decoder and returns null when the rows cannot be
 * streamed.
 */
#include "load_picture.hpp"

#include <array>
#include <utility>

#include "failure.hpp"
#include "files.hpp"
#include "paths.hpp"
#include "text.hpp"

namespace quantara {
namespace {

struct Extension {
    std::string_view name;
    ImageFormat format;
};

// Names must be lower case, because the comparison folds only the path's side. The array size must
// match the rows: a spare entry would have an empty name, and "photo." would then match it.
constexpr std::array<Extension, 23> EXTENSIONS = {{
    {"png", ImageFormat::Png},   {"apng", ImageFormat::Png},  {"jpg", ImageFormat::Jpeg},
    {"jpeg", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg}, {"gif", ImageFormat::Gif},
    {"webp", ImageFormat::WebP}, {"pbm", ImageFormat::Pnm},   {"pgm", ImageFormat::Pnm},
    {"ppm", ImageFormat::Pnm},   {"pnm", ImageFormat::Pnm},   {"pam", ImageFormat::Pnm},
    {"tif", ImageFormat::Tiff},  {"tiff", ImageFormat::Tiff}, {"tga", ImageFormat::Tga},
    {"dds", ImageFormat::Dds},   {"bmp", ImageFormat::Bmp},   {"ico", ImageFormat::Ico},
    {"hdr", ImageFormat::Hdr},   {"exr", ImageFormat::Exr},   {"ff", ImageFormat::Farbfeld},
    {"qoi", ImageFormat::Qoi},   {"avif", ImageFormat::Avif},
}};

// Only `a` is folded, so `b` must already be lower case: "PNG" matches "png", but "png" would not
// match "PNG". Bytes outside A to Z are compared as they are, whatever the locale.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

void refuse_load(const std::string& description) {
    throw LoadFailure("Failed to open image: " + description);
}

std::optional<ImageFormat> format_for_path(std::string_view path) {
    // Cutting the directories off first keeps a dot in one of them from counting:
    // "shots.png/readme" leaves "readme", which has no extension.
    std::size_t start = path.size();
    while (start > 0 && !tolvane::is_path_separator(path[start - 1])) --start;
    const std::string_view name = path.substr(start);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension, so ".png" gives none, while "a.b.PNG"
    // goes on with "PNG".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& entry : EXTENSIONS) {
        if (equal_ignoring_ascii_case(extension, entry.name)) return entry.format;
    }
    return std::nullopt;
}

Picture decode_as(ImageFormat format, FileBytes file) {
    // There is no default, so a compiler can warn when a new format lacks a case. Avif leaves the
    // switch for the throw below, which gives ".avif" files their own message instead of the one
    // for unknown extensions.
    switch (format) {
        case ImageFormat::Png: return decode_png(file);
        case ImageFormat::Jpeg: return decode_jpeg(file);
        case ImageFormat::Gif: return decode_gif(file);
        case ImageFormat::WebP: return decode_webp(file);
        case ImageFormat::Pnm: return decode_pnm(file);
        case ImageFormat::Tiff: return decode_tiff(file);
        case ImageFormat::Tga: return decode_tga(file);
        case ImageFormat::Dds: return decode_dds(file);
        case ImageFormat::Bmp: return decode_bmp(file);
        case ImageFormat::Ico: return decode_ico(file);
        case ImageFormat::Hdr: return decode_hdr(file);
        case ImageFormat::Exr: return decode_exr(file);
        case ImageFormat::Farbfeld: return decode_farbfeld(file);
        case ImageFormat::Qoi: return decode_qoi(file);
        case ImageFormat::Avif: break;
    }
    throw DecodeError("the avif format is not supported");
}

Picture load_picture(const std::string& path) {
    const auto format = format_for_path(path);
    // Checked before the file is opened, so a bad extension is reported even for a path that does
    // not exist. refuse_load never returns, which makes `*format` below valid.
    if (!format) refuse_load("the file name has no extension of a supported picture format: " + tolvane::quote_bytes(path));
    tolvane::Bytes file;
    try {
        // The file's bytes count toward the decode's memory too.
        file = tolvane::read_whole_file(path, DECODE_MEMORY_LIMIT);
    } catch (const tolvane::IoError& error) {
        refuse_load(error.description());
    }
    try {
        return decode_as(*format, file);
    } catch (const DecodeError& error) {
        refuse_load(error.what());
    } catch (const std::bad_alloc&) {
        refuse_load(tolvane::OUT_OF_MEMORY);
    }
}

std::unique_ptr<RowSource> open_picture_rows(const std::string& path) {
    const auto format = format_for_path(path);
    // An empty `format` differs from each of these, so an unknown extension also returns null here
    // instead of throwing.
    if (format != ImageFormat::Jpeg && format != ImageFormat::Png && format != ImageFormat::Tiff &&
        format != ImageFormat::WebP) {
        return nullptr;
    }
    return as_load_failure([&]() -> std::unique_ptr<RowSource> {
        // The file's size is held to the decode's limit as when it is read whole.
        auto file = std::make_unique<FileChunks>(path, DECODE_MEMORY_LIMIT);
        // Anything but a regular file (a pipe, a device) is read whole, as before: a decoder that
        // leaves a file to the whole decode after reading its start must be able to read it again.
        if (!file->regular()) return nullptr;
        switch (*format) {
            case ImageFormat::Jpeg: return stream_jpeg(std::move(file));
            case ImageFormat::Png: return stream_png(std::move(file));
            case ImageFormat::Tiff: return stream_tiff(std::move(file));
            // Only WebP is left here, since the check above let just four formats through.
            default: return stream_webp(std::move(file));
        }
    });
}

}  // namespace quantara
