// JPEG through libjpeg. Grey pictures stay grey; YCbCr and RGB give RGB; CMYK and YCCK (with the
// inverted samples Adobe writes) are turned into RGB here. The orientation in an EXIF segment is
// reported with the picture. The library's messages are never printed: an error comes back as a
// DecodeError with the library's text.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "decoders.hpp"
#include "exif.hpp"
#include "file_chunks.hpp"
#include "local_jump.hpp"

namespace quantara {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the TOLVANE_SETJMP in `decompress`. Nothing with a destructor lives in the frames it jumps over.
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

// A source that reads the file a piece at a time and gives libjpeg the bytes that jpeg_mem_src
// gives it for the whole file: an empty file is an error, and past the end the library gets an
// end-of-image marker (and a warning, not printed) as often as it asks.
struct ChunkSource {
    static constexpr std::size_t SIZE = 65536;

    jpeg_source_mgr base{};  // first, so that libjpeg's pointer to it is a pointer to this
    FileChunks* file = nullptr;
    std::unique_ptr<JOCTET[]> buffer;
    bool started = false;
    bool read_failed = false;
    std::string read_error;  // the description of a failed read
};

// libjpeg calls back through C frames: nothing may be thrown through them. A failed read is kept
// and becomes a library error, turned back into the IoError once control is back here.
boolean fill_from_file(j_decompress_ptr info) {
    auto* source = reinterpret_cast<ChunkSource*>(info->src);
    std::size_t got = 0;
    try {
        got = source->file->read_full(source->buffer.get(), ChunkSource::SIZE);
    } catch (const tolvane::IoError& error) {
        source->read_failed = true;
        try {
            source->read_error = error.description();
        } catch (...) {
        }
    } catch (...) {
        source->read_failed = true;
    }
    if (source->read_failed) ERREXIT(info, JERR_FILE_READ);
    if (got == 0) {
        if (!source->started) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->started = true;
    source->base.next_input_byte = source->buffer.get();
    source->base.bytes_in_buffer = got;
    return TRUE;
}

void skip_in_file(j_decompress_ptr info, long count) {
    jpeg_source_mgr* source = info->src;
    if (count <= 0) return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fill_from_file(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void no_op(j_decompress_ptr) {}

// The first APP1 segment that holds EXIF ("Exif\0\0", then a TIFF-structured block), kept while
// the header is read. The other APP1 segments are skipped, so one segment's worth of memory is
// all that EXIF ever takes, however many segments a file has.
struct ExifSegment {
    static constexpr std::size_t MAX = 65533;  // a segment's length field counts itself
    JOCTET bytes[MAX];
    std::size_t size = 0;
    bool found = false;
};

// libjpeg's reader of APP1 segments; `client_data` points to the ExifSegment while the header is
// read, and is null after it, when segments are skipped as libjpeg skips them by default. It
// never throws: a failed read leaves through the source's error exit.
boolean read_app1(j_decompress_ptr info) {
    jpeg_source_mgr* source = info->src;
    auto* segment = static_cast<ExifSegment*>(info->client_data);
    std::size_t length = 0;
    for (int k = 0; k < 2; ++k) {
        if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(info)) return FALSE;
        length = length << 8 | *source->next_input_byte++;
        --source->bytes_in_buffer;
    }
    // As libjpeg skips a segment: a length below 2 has no data.
    std::size_t left = length > 2 ? length - 2 : 0;
    if (segment == nullptr || segment->found) {
        if (left > 0) (*source->skip_input_data)(info, static_cast<long>(left));
        return TRUE;
    }
    segment->size = 0;
    while (left > 0) {
        if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(info)) return FALSE;
        const std::size_t n = std::min(left, source->bytes_in_buffer);
        std::memcpy(segment->bytes + segment->size, source->next_input_byte, n);
        segment->size += n;
        source->next_input_byte += n;
        source->bytes_in_buffer -= n;
        left -= n;
    }
    segment->found = segment->size >= 6 && std::memcmp(segment->bytes, "Exif\0\0", 6) == 0;
    return TRUE;
}

// What the header said, for reading the rows.
struct JpegFormat {
    Layout layout = RGB8;
    bool cmyk = false;
    bool inverted = false;
    std::uint64_t bytes = 0;  // of the whole picture
    std::uint8_t orientation = 1;
};

// Reads the header, picks the output colour space, checks the decode limit and starts the
// decompression. `allocate` runs between the check and the start (the whole decode allocates
// its picture there). `segment` holds the EXIF segment while the header is read. Called with
// the error jump armed; throws DecodeError.
template <class Allocate>
JpegFormat start(jpeg_decompress_struct& info, ExifSegment& segment, Allocate&& allocate) {
    info.client_data = &segment;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, read_app1);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) throw DecodeError("JPEG: no picture in the file");

    JpegFormat format;
    if (segment.found) format.orientation = exif_orientation(std::as_bytes(std::span(segment.bytes, segment.size)));
    info.client_data = nullptr;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            format.layout = GREY8;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            info.out_color_space = JCS_RGB;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;
            format.cmyk = true;
            break;
        default: throw DecodeError("JPEG: unsupported colour space");
    }
    jpeg_calc_output_dimensions(&info);
    format.bytes = checked_picture_bytes(info.output_width, info.output_height, format.layout);
    // A multi-scan file keeps every coefficient until the end; that has to fit beside the picture.
    const std::uint64_t buffered = jpeg_has_multiple_scans(&info) ? coefficient_bytes(info) : 0;
    check_decode_memory(format.bytes + buffered, "JPEG decoding memory");
    info.mem->max_memory_to_use = static_cast<long>(DECODE_MEMORY_LIMIT - format.bytes);

    allocate(format);
    format.inverted = info.saw_Adobe_marker != 0;

    jpeg_start_decompress(&info);
    if (info.output_components != (format.cmyk ? 4 : format.layout.channels)) {
        throw DecodeError("JPEG: unexpected component count");
    }
    return format;
}

// The next row into `out` (width × channels bytes). Called with the error jump armed.
void read_row(jpeg_decompress_struct& info, const JpegFormat& format, std::uint8_t* out, JSAMPLE* cmyk_row) {
    if (!format.cmyk) {
        JSAMPROW row = out;
        jpeg_read_scanlines(&info, &row, 1);
    } else {
        JSAMPROW row = cmyk_row;
        jpeg_read_scanlines(&info, &row, 1);
        for (JDIMENSION x = 0; x < info.output_width; ++x) cmyk_to_rgb(cmyk_row + x * 4, out + x * 3, format.inverted);
    }
}

[[noreturn]] void fail(const Decompressor& d, const ChunkSource* source) {
    if (source != nullptr && source->read_failed) throw tolvane::IoError(source->read_error);
    throw DecodeError(std::string("JPEG: ") + d.errors.message);
}

// The whole decode. Returns normally with `picture` filled, or throws DecodeError; a library
// error lands at the setjmp and becomes one. `picture` lives in the caller, so nothing in this
// frame needs a destructor when the jump comes back.
void decompress(Decompressor& d, FileBytes file, ExifSegment& segment, Picture& picture, std::vector<JSAMPLE>& cmyk_row) {
    jpeg_decompress_struct& info = d.info;
    if (TOLVANE_SETJMP(d.errors.jump) != 0) fail(d, nullptr);

    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    const JpegFormat format = start(info, segment, [&](const JpegFormat& f) {
        picture = Picture::allocate(info.output_width, info.output_height, f.layout);
        if (f.cmyk) cmyk_row.resize(std::size_t{info.output_width} * 4);
    });
    while (info.output_scanline < info.output_height) {
        read_row(info, format, picture.mutable_row<std::uint8_t>(info.output_scanline), cmyk_row.data());
    }
    jpeg_finish_decompress(&info);
    picture.set_orientation(format.orientation);
}

// The decoder state of a streamed decode, which libjpeg points into: it never moves.
struct JpegStream {
    std::unique_ptr<FileChunks> file;
    ChunkSource source;
    Decompressor d;
    JpegFormat format;
    std::vector<JSAMPLE> cmyk_row;
    std::vector<std::uint8_t> last_row;  // the last row, decoded when the rows before it are skipped
    std::unique_ptr<ExifSegment> segment = std::make_unique<ExifSegment>();  // while the header is read
};

void open_stream(JpegStream& s) {
    jpeg_decompress_struct& info = s.d.info;
    if (TOLVANE_SETJMP(s.d.errors.jump) != 0) fail(s.d, &s.source);

    jpeg_create_decompress(&info);
    s.source.base.init_source = no_op;
    s.source.base.fill_input_buffer = fill_from_file;
    s.source.base.skip_input_data = skip_in_file;
    s.source.base.resync_to_restart = jpeg_resync_to_restart;
    s.source.base.term_source = no_op;
    info.src = &s.source.base;
    s.format = start(info, *s.segment, [&](const JpegFormat& f) {
        if (f.cmyk) s.cmyk_row.resize(std::size_t{info.output_width} * 4);
    });
    s.segment.reset();
}

class JpegRows final : public DecodedRows {
public:
    explicit JpegRows(std::unique_ptr<JpegStream> stream)
        : DecodedRows(stream->d.info.output_width, stream->d.info.output_height, stream->format.layout),
          stream_(std::move(stream)) {
        set_orientation(stream_->format.orientation);
    }

    // libjpeg decodes only the columns of the iMCUs that hold the ones asked for; the rows'
    // other bytes stay as they were. A margin of a few iMCUs on each side keeps the columns asked
    // for exactly as the whole decode gives them (the upsampling at the edge of a cropped row
    // differs from the inside).
    void use_columns(std::uint32_t x, std::uint32_t width) override {
        JpegStream& s = *stream_;
        jpeg_decompress_struct& info = s.d.info;
        if (info.output_scanline != 0 || width == 0 || std::uint64_t{x} + width > this->width()) return;
        constexpr std::uint32_t MARGIN = 64;
        JDIMENSION left = x > MARGIN ? x - MARGIN : 0;
        const JDIMENSION right = static_cast<JDIMENSION>(std::min<std::uint64_t>(std::uint64_t{x} + width + MARGIN, this->width()));
        if (left == 0 && right == this->width()) return;
        JDIMENSION columns = right - left;
        if (TOLVANE_SETJMP(s.d.errors.jump) != 0) fail(s.d, &s.source);
        jpeg_crop_scanline(&info, &left, &columns);
        column_bytes_ = std::size_t{left} * s.format.layout.channels;
    }

private:
    void decode_row(std::byte* out) override {
        JpegStream& s = *stream_;
        if (TOLVANE_SETJMP(s.d.errors.jump) != 0) fail(s.d, &s.source);
        read_row(s.d.info, s.format, reinterpret_cast<std::uint8_t*>(out) + column_bytes_, s.cmyk_row.data());
    }
    // libjpeg still reads the skipped rows' data (so that a damaged file is refused as when it is
    // decoded whole) but leaves out the inverse transforms and the colour conversion; the rows
    // after them come out the same. Skipping to the very end would stop reading the file there:
    // the last row is decoded instead, so that finishing reads on to the end of the image.
    void skip_rows(std::uint32_t count) override {
        JpegStream& s = *stream_;
        if (TOLVANE_SETJMP(s.d.errors.jump) != 0) fail(s.d, &s.source);
        jpeg_decompress_struct& info = s.d.info;
        if (info.output_scanline + count < info.output_height) {
            jpeg_skip_scanlines(&info, count);
            return;
        }
        if (count > 1) jpeg_skip_scanlines(&info, count - 1);
        s.last_row.resize(std::size_t{info.output_width} * s.format.layout.channels);
        read_row(info, s.format, s.last_row.data(), s.cmyk_row.data());
    }
    void finish_file() override {
        JpegStream& s = *stream_;
        if (TOLVANE_SETJMP(s.d.errors.jump) != 0) fail(s.d, &s.source);
        jpeg_finish_decompress(&s.d.info);
    }

    std::unique_ptr<JpegStream> stream_;
    std::size_t column_bytes_ = 0;  // where the decoded columns start in a row
};

}  // namespace

Picture decode_jpeg(FileBytes file) {
    Decompressor decompressor;
    const auto segment = std::make_unique<ExifSegment>();
    Picture picture;
    std::vector<JSAMPLE> cmyk_row;
    decompress(decompressor, file, *segment, picture, cmyk_row);
    return picture;
}

std::unique_ptr<RowSource> stream_jpeg(std::unique_ptr<FileChunks> file) {
    auto stream = std::make_unique<JpegStream>();
    stream->source.file = file.get();
    stream->source.buffer = std::make_unique<JOCTET[]>(ChunkSource::SIZE);
    stream->file = std::move(file);
    open_stream(*stream);
    return std::make_unique<JpegRows>(std::move(stream));
}

}  // namespace quantara
