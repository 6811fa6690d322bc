// JPEG through libjpeg. Grey pictures stay grey; YCbCr and RGB give RGB; CMYK and YCCK (with the
// inverted samples Adobe writes) are turned into RGB here. The library's messages are never
// printed: an error comes back as a DecodeError with the library's text.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "decoders.hpp"

namespace quantara {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the setjmp in `decompress`. Nothing with a destructor lives in the frames it jumps over.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (corrupt data the library can get past) are not printed.
void on_message(j_common_ptr) {}

struct Decompressor {
    jpeg_decompress_struct info;
    ErrorManager errors;

    Decompressor() {
        std::memset(&info, 0, sizeof info);
        std::memset(&errors, 0, sizeof errors);
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = on_error;
        errors.base.output_message = on_message;
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    // Safe also when jpeg_create_decompress never ran or failed part-way.
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

// One CMYK pixel to RGB. `inverted` samples (Adobe) store 255 − ink.
inline void cmyk_to_rgb(const JSAMPLE* cmyk, std::uint8_t* rgb, bool inverted) noexcept {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
        const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
        rgb[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
    }
}

// Bytes libjpeg keeps for the whole-image coefficient buffer of a multi-scan (progressive)
// file: one 64-coefficient block of 2-byte values per 8×8 block of every component.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& info) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        bytes += std::uint64_t{component.width_in_blocks} * component.height_in_blocks * sizeof(JBLOCK);
    }
    return bytes;
}

// The libjpeg calls. Returns normally with `picture` filled, or throws DecodeError; a library
// error lands at the setjmp and becomes one. `picture` lives in the caller, so nothing in this
// frame needs a destructor when the jump comes back.
void decompress(Decompressor& d, FileBytes file, Picture& picture, std::vector<JSAMPLE>& cmyk_row) {
    jpeg_decompress_struct& info = d.info;
    if (setjmp(d.errors.jump) != 0) throw DecodeError(std::string("JPEG: ") + d.errors.message);

    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) throw DecodeError("JPEG: no picture in the file");

    Layout layout = RGB8;
    bool cmyk = false;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            layout = GREY8;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_RGB;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default: throw DecodeError("JPEG: unsupported colour space");
    }
    jpeg_calc_output_dimensions(&info);
    const std::uint64_t bytes = checked_picture_bytes(info.output_width, info.output_height, layout);
    // A multi-scan file keeps every coefficient until the end; that has to fit beside the picture.
    const std::uint64_t buffered = jpeg_has_multiple_scans(&info) ? coefficient_bytes(info) : 0;
    check_decode_memory(bytes + buffered, "JPEG decoding memory");
    info.mem->max_memory_to_use = static_cast<long>(DECODE_MEMORY_LIMIT - bytes);

    picture = Picture::allocate(info.output_width, info.output_height, layout);
    if (cmyk) cmyk_row.resize(std::size_t{info.output_width} * 4);
    const bool inverted = info.saw_Adobe_marker != 0;

    jpeg_start_decompress(&info);
    if (info.output_components != (cmyk ? 4 : layout.channels)) throw DecodeError("JPEG: unexpected component count");
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        if (!cmyk) {
            // Straight into the picture's row.
            JSAMPROW row = picture.mutable_row<JSAMPLE>(y);
            jpeg_read_scanlines(&info, &row, 1);
        } else {
            JSAMPROW row = cmyk_row.data();
            jpeg_read_scanlines(&info, &row, 1);
            std::uint8_t* out = picture.mutable_row<std::uint8_t>(y);
            for (JDIMENSION x = 0; x < info.output_width; ++x) cmyk_to_rgb(cmyk_row.data() + x * 4, out + x * 3, inverted);
        }
    }
    jpeg_finish_decompress(&info);
}

}  // namespace

Picture decode_jpeg(FileBytes file) {
    Decompressor decompressor;
    Picture picture;
    std::vector<JSAMPLE> cmyk_row;
    decompress(decompressor, file, picture, cmyk_row);
    return picture;
}

}  // namespace quantara
