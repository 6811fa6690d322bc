// TIFF through libtiff, read from memory: the first directory only. Grey, grey + alpha, RGB and
// RGBA at 8 or 16 bits, and 32/64-bit floating-point grey or RGB(A), are read strip by strip or
// tile by tile and kept at their own precision; every other kind of TIFF (palette, bilevel,
// CMYK, YCbCr, LogLuv, 2/4/12-bit, ...) goes through libtiff's RGBA reader and becomes RGBA8.
// Colour that the file says is premultiplied (associated alpha) is divided by alpha, as is the
// RGBA reader's, which premultiplies unassociated alpha itself. Rows are kept as stored: the
// orientation tag is reported with the picture, not carried out here.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "decode_alpha.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

// The file as libtiff sees it through the client procedures: its bytes in memory, or (streamed)
// the file itself, read where libtiff asks and never mapped. Also the last message libtiff
// reported for it, and the read error that stopped it.
struct MemoryFile {
    FileBytes bytes;
    std::uint64_t position = 0;
    std::string last_error;
    FileChunks* chunks = nullptr;
    std::string read_error;

    std::uint64_t size() const noexcept { return chunks != nullptr ? chunks->size() : bytes.size(); }
};

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->size()) return 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->size() - file->position);
    if (file->chunks == nullptr) {
        std::memcpy(buffer, file->bytes.data() + file->position, static_cast<std::size_t>(count));
    } else {
        // libtiff is C: the failure is kept, and thrown once libtiff has given up.
        try {
            file->chunks->read_at(file->position, static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count));
        } catch (const tolvane::IoError& error) {
            file->read_error = error.description();
            return -1;
        } catch (...) {
            file->read_error = tolvane::OUT_OF_MEMORY;
            return -1;
        }
    }
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t target = offset;
    if (whence == SEEK_CUR || whence == SEEK_END) {
        // Relative offsets may be negative, as in lseek.
        const std::uint64_t base = whence == SEEK_CUR ? file->position : file->size();
        const auto delta = static_cast<std::int64_t>(offset);
        if (delta < 0) {
            const std::uint64_t back = 0 - offset;
            if (back > base) return static_cast<toff_t>(-1);
            target = base - back;
        } else {
            if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
            target = base + offset;
        }
    } else if (whence != SEEK_SET) {
        return static_cast<toff_t>(-1);
    }
    file->position = target;
    return target;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size(); }

// Bytes already in memory: libtiff may read strips straight from them. A file read as it is
// streamed is not in memory: libtiff reads each strip through read_proc.
int map_proc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->chunks != nullptr) return 0;
    *base = const_cast<std::uint8_t*>(file->bytes.data());
    *size = file->bytes.size();
    return 1;
}

void unmap_proc(thandle_t, void*, toff_t) {}

int keep_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* file = static_cast<MemoryFile*>(user_data);
    file->last_error = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : std::string(text);
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages that libtiff reports without a file go nowhere.
void silence_global_handlers() {
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;
}

struct TiffCloser {
    void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};
struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// A read that failed is what stopped libtiff: its error is reported, as for a file that cannot
// be read at all.
[[noreturn]] void fail(const MemoryFile& file, const std::string& what) {
    if (!file.read_error.empty()) throw tolvane::IoError(file.read_error);
    throw DecodeError(file.last_error.empty() ? what : what + ": " + file.last_error);
}

// Where each sample of a file pixel goes in the picture: an output channel (or none) and how
// many channels from there it fills (3 for floating-point grey, spread to R, G and B).
struct SampleTarget {
    int channel = -1;
    int repeat = 1;
    bool invert = false;  // min-is-white grey
};

struct NativeFormat {
    Layout layout;
    std::vector<SampleTarget> targets;  // one per sample of the file's pixels
    unsigned source_bytes = 1;          // bytes of one sample in the file
    bool source_float = false;
    bool premultiplied = false;         // the alpha is associated: colour was multiplied by it
};

struct Fields {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t photometric = 0;
    bool has_photometric = false;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extra_count = 0;
    const std::uint16_t* extra_types = nullptr;
};

Fields read_fields(TIFF* tif, const MemoryFile& file) {
    Fields f;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height)) {
        fail(file, "TIFF file has no picture size");
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.sample_format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
    f.has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric) != 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &f.orientation);
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &f.extra_count, &f.extra_types)) {
        f.extra_count = 0;
        f.extra_types = nullptr;
    }
    return f;
}

// The layouts kept at the file's precision; nothing for the kinds the RGBA reader handles.
bool native_format(const Fields& f, NativeFormat& native) {
    if (!f.has_photometric || f.compression == COMPRESSION_OJPEG) return false;
    int colour = 0;
    if (f.photometric == PHOTOMETRIC_MINISBLACK || f.photometric == PHOTOMETRIC_MINISWHITE) colour = 1;
    else if (f.photometric == PHOTOMETRIC_RGB) colour = 3;
    else return false;
    if (f.samples < colour) return false;

    const bool integer = f.sample_format == SAMPLEFORMAT_UINT && (f.bits == 8 || f.bits == 16);
    const bool floating = f.sample_format == SAMPLEFORMAT_IEEEFP && (f.bits == 32 || f.bits == 64);
    if (!integer && !floating) return false;
    if (floating && f.photometric == PHOTOMETRIC_MINISWHITE) return false;

    const bool alpha = f.samples > colour && f.extra_count >= 1 && f.extra_types != nullptr &&
                       (f.extra_types[0] == EXTRASAMPLE_ASSOCALPHA || f.extra_types[0] == EXTRASAMPLE_UNASSALPHA);
    // Floating-point grey has no layout of its own: it becomes RGB with equal channels.
    const int colour_channels = floating ? 3 : colour;
    const auto channels = static_cast<std::uint8_t>(colour_channels + (alpha ? 1 : 0));
    const SampleType type = floating ? SampleType::F32 : f.bits == 16 ? SampleType::U16 : SampleType::U8;
    native.layout = Layout{channels, type};
    native.source_bytes = f.bits / 8u;
    native.source_float = floating;
    native.premultiplied = alpha && f.extra_types[0] == EXTRASAMPLE_ASSOCALPHA;
    native.targets.assign(f.samples, SampleTarget{});
    for (int c = 0; c < colour; ++c) native.targets[static_cast<std::size_t>(c)] = SampleTarget{c, colour_channels / colour, f.photometric == PHOTOMETRIC_MINISWHITE};
    if (alpha) native.targets[static_cast<std::size_t>(colour)] = SampleTarget{colour_channels, 1, false};
    return true;
}

template <class Src, class Dst>
Dst convert_sample(Src value, bool invert) {
    if constexpr (std::is_same_v<Dst, float>) {
        return static_cast<float>(value);
    } else {
        return invert ? static_cast<Dst>(static_cast<Src>(~value)) : static_cast<Dst>(value);
    }
}

// Stores `count` pixels of decoded samples (`stride` samples per pixel, the first of them being
// sample `first` of the file's pixel) into a row of the picture (`row`) from column x.
template <class Src, class Dst>
void store_pixels(std::uint8_t* row, const NativeFormat& native, std::uint32_t x, std::uint32_t count,
                  const std::uint8_t* source, std::size_t stride, std::size_t first) {
    const std::size_t channels = native.layout.channels;
    Dst* out = reinterpret_cast<Dst*>(row) + static_cast<std::size_t>(x) * channels;
    for (std::size_t k = 0; k < stride; ++k) {
        const SampleTarget target = native.targets[first + k];
        if (target.channel < 0) continue;
        const std::uint8_t* in = source + k * sizeof(Src);
        Dst* dst = out + target.channel;
        // A sample that fills one channel (all but floating-point grey) is stored alone: as a
        // loop over its channels, the compiler makes it a call to memset for each sample.
        const int repeat = target.repeat;
        for (std::uint32_t i = 0; i < count; ++i) {
            Src value;
            std::memcpy(&value, in, sizeof(Src));
            const Dst converted = convert_sample<Src, Dst>(value, target.invert);
            dst[0] = converted;
            for (int r = 1; r < repeat; ++r) dst[r] = converted;
            in += stride * sizeof(Src);
            dst += channels;
        }
    }
}

using StoreFunction = void (*)(std::uint8_t*, const NativeFormat&, std::uint32_t, std::uint32_t, const std::uint8_t*,
                               std::size_t, std::size_t);

StoreFunction store_function(const NativeFormat& native) {
    if (native.source_float) {
        return native.source_bytes == 8 ? &store_pixels<double, float> : &store_pixels<float, float>;
    }
    return native.source_bytes == 2 ? &store_pixels<std::uint16_t, std::uint16_t> : &store_pixels<std::uint8_t, std::uint8_t>;
}

std::unique_ptr<std::uint8_t[]> scratch_buffer(std::uint64_t bytes) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
}

// What libtiff itself holds while it reads units (strips or tiles) of `width` × `rows` pixels of
// `stride` samples, `unit_bytes` bytes decoded, beside the picture and our own buffers: where each
// unit is; the file's bytes of the largest unit, which it copies when it reads the file itself or
// must reverse their bits (a whole decode holds them in the file's bytes); and the working
// buffers of the codec and the predictor. libtiff holds each of its allocations to the limit,
// but not their sum. Sums past the limit come out as just past it.
std::uint64_t libtiff_bytes(TIFF* tif, const Fields& f, std::uint64_t unit_bytes, std::uint64_t width, std::uint64_t rows,
                            std::uint64_t stride) {
    const std::uint32_t units = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t largest = 0;
    for (std::uint32_t unit = 0; unit < units; ++unit) largest = std::max(largest, TIFFGetStrileByteCount(tif, unit));
    constexpr std::uint64_t PAST_LIMIT = DECODE_MEMORY_LIMIT + 1;
    // Both tables as 64-bit values, and the largest unit.
    std::uint64_t bytes = std::uint64_t{units} * 16 + std::min(largest, PAST_LIMIT);
    std::uint64_t samples = 0;
    if (__builtin_mul_overflow(width, rows, &samples) || __builtin_mul_overflow(samples, stride, &samples)) return PAST_LIMIT;
    samples = std::min(samples, PAST_LIMIT);
    switch (f.compression) {
        case COMPRESSION_PIXARLOG:  // a unit's samples as 16-bit values
        case COMPRESSION_JPEG:      // libjpeg's coefficients of a progressive unit
        case COMPRESSION_OJPEG:
            bytes += samples * 2;
            break;
        case COMPRESSION_SGILOG:  // a unit as 32-bit values
        case COMPRESSION_SGILOG24:
            bytes += samples * 4;
            break;
        case COMPRESSION_WEBP:  // a unit decoded whole, 8 bits a sample
        case COMPRESSION_JBIG:
            bytes += samples;
            break;
        case COMPRESSION_LERC:  // a unit decoded whole, and its mask
            bytes += std::min(unit_bytes, PAST_LIMIT) + samples;
            break;
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_LZMA:
        case COMPRESSION_ZSTD: {
            // The floating-point predictor reorders each unit through a copy of it.
            std::uint16_t predictor = PREDICTOR_NONE;
            if (TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor) && predictor == PREDICTOR_FLOATINGPOINT) {
                bytes += std::min(unit_bytes, PAST_LIMIT);
            }
            break;
        }
        default:
            break;
    }
    return std::min(bytes, PAST_LIMIT);
}

// How a picture stored in strips is laid out, checked before anything is read.
struct StripLayout {
    std::uint32_t rows_per_strip = 0;
    std::uint64_t row_bytes = 0;    // one row of one plane, as stored
    std::uint64_t strip_bytes = 0;  // the largest strip
};

// The strip layout, with `stride` samples a pixel in each plane; the picture of `picture_bytes`
// and one strip buffer are held to the decode limit.
StripLayout strip_layout(TIFF* tif, const MemoryFile& file, const Fields& f, const NativeFormat& native,
                         std::size_t stride, std::uint64_t picture_bytes) {
    StripLayout layout;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &layout.rows_per_strip);
    if (layout.rows_per_strip == 0 || layout.rows_per_strip > f.height) layout.rows_per_strip = f.height;
    layout.row_bytes = TIFFScanlineSize64(tif);
    layout.strip_bytes = TIFFStripSize64(tif);
    if (layout.row_bytes == 0 || layout.strip_bytes == 0) fail(file, "TIFF strip size is invalid");
    if (layout.row_bytes < static_cast<std::uint64_t>(f.width) * stride * native.source_bytes) {
        fail(file, "TIFF strip size is invalid");
    }
    check_decode_memory(picture_bytes + layout.strip_bytes, "TIFF picture and strip buffer");
    check_decode_memory(picture_bytes + layout.strip_bytes +
                            libtiff_bytes(tif, f, layout.strip_bytes, f.width, layout.rows_per_strip, stride),
                        "TIFF picture with libtiff's buffers");
    return layout;
}

// Decodes the `rows` rows from `top` of `plane` into `buffer`; the strip's number.
std::uint32_t read_strip(TIFF* tif, const MemoryFile& file, std::uint32_t top, std::uint32_t rows, std::uint16_t plane,
                         std::uint64_t row_bytes, std::uint8_t* buffer) {
    const std::uint64_t wanted = rows * row_bytes;
    const std::uint32_t strip = TIFFComputeStrip(tif, top, plane);
    if (strip >= TIFFNumberOfStrips(tif)) fail(file, "TIFF strip table is incomplete");
    const tmsize_t got = TIFFReadEncodedStrip(tif, strip, buffer, static_cast<tmsize_t>(wanted));
    if (got < 0 || static_cast<std::uint64_t>(got) < wanted) {
        fail(file, "TIFF strip " + std::to_string(strip) + " is damaged or truncated");
    }
    return strip;
}

void read_strips(TIFF* tif, const MemoryFile& file, const Fields& f, const NativeFormat& native, std::uint64_t picture_bytes,
                 Picture& picture) {
    const bool separate = f.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t planes = separate ? f.samples : 1;
    const std::size_t stride = separate ? 1 : f.samples;
    const StripLayout layout = strip_layout(tif, file, f, native, stride, picture_bytes);
    const auto buffer = scratch_buffer(layout.strip_bytes);
    const StoreFunction store = store_function(native);

    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t top = 0; top < f.height; top += layout.rows_per_strip) {
            const std::uint32_t rows = std::min(layout.rows_per_strip, f.height - top);
            read_strip(tif, file, top, rows, plane, layout.row_bytes, buffer.get());
            for (std::uint32_t r = 0; r < rows; ++r) {
                store(picture.mutable_row<std::uint8_t>(top + r), native, 0, f.width, buffer.get() + r * layout.row_bytes,
                      stride, plane);
            }
        }
    }
}

void read_tiles(TIFF* tif, const MemoryFile& file, const Fields& f, const NativeFormat& native, std::uint64_t picture_bytes,
                Picture& picture) {
    const bool separate = f.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t planes = separate ? f.samples : 1;
    const std::size_t stride = separate ? 1 : f.samples;
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height) ||
        tile_width == 0 || tile_height == 0) {
        fail(file, "TIFF tile size is invalid");
    }
    const std::uint64_t row_bytes = TIFFTileRowSize64(tif);
    const std::uint64_t tile_bytes = TIFFTileSize64(tif);
    if (row_bytes < static_cast<std::uint64_t>(tile_width) * stride * native.source_bytes ||
        tile_bytes < row_bytes * tile_height) {
        fail(file, "TIFF tile size is invalid");
    }
    check_decode_memory(picture_bytes + tile_bytes, "TIFF picture and tile buffer");
    check_decode_memory(picture_bytes + tile_bytes + libtiff_bytes(tif, f, tile_bytes, tile_width, tile_height, stride),
                        "TIFF picture with libtiff's buffers");
    const auto buffer = scratch_buffer(tile_bytes);
    const StoreFunction store = store_function(native);

    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t top = 0; top < f.height; top += std::min(tile_height, f.height - top)) {
            const std::uint32_t rows = std::min(tile_height, f.height - top);
            for (std::uint32_t left = 0; left < f.width; left += std::min(tile_width, f.width - left)) {
                const std::uint32_t columns = std::min(tile_width, f.width - left);
                const std::uint32_t tile = TIFFComputeTile(tif, left, top, 0, plane);
                if (tile >= TIFFNumberOfTiles(tif)) fail(file, "TIFF tile table is incomplete");
                const tmsize_t got = TIFFReadEncodedTile(tif, tile, buffer.get(), static_cast<tmsize_t>(tile_bytes));
                if (got < 0 || static_cast<std::uint64_t>(got) < rows * row_bytes) {
                    fail(file, "TIFF tile " + std::to_string(tile) + " is damaged or truncated");
                }
                for (std::uint32_t r = 0; r < rows; ++r) {
                    store(picture.mutable_row<std::uint8_t>(top + r), native, left, columns, buffer.get() + r * row_bytes, stride,
                          plane);
                }
            }
        }
    }
}

// The orientation the file gives its picture, as EXIF numbers them (the TIFF tag's values are
// the same); anything libtiff would hold outside 1 to 8 is taken as 1.
std::uint8_t reported_orientation(const Fields& f) {
    return f.orientation >= ORIENTATION_TOPLEFT && f.orientation <= ORIENTATION_LEFTBOT ? static_cast<std::uint8_t>(f.orientation) : 1;
}

Picture read_native(TIFF* tif, const MemoryFile& file, const Fields& f, const NativeFormat& native) {
    const std::uint64_t picture_bytes = checked_picture_bytes(f.width, f.height, native.layout);
    if (f.width == 0 || f.height == 0) return Picture::allocate(f.width, f.height, native.layout);
    Picture picture = Picture::allocate(f.width, f.height, native.layout);
    if (TIFFIsTiled(tif)) read_tiles(tif, file, f, native, picture_bytes, picture);
    else read_strips(tif, file, f, native, picture_bytes, picture);
    picture.set_orientation(reported_orientation(f));
    if (native.premultiplied) unpremultiply_picture(picture);
    return picture;
}

// libtiff_bytes for the units the RGBA reader reads.
std::uint64_t rgba_reader_libtiff_bytes(TIFF* tif, const Fields& f, std::uint64_t unit_bytes) {
    const std::uint64_t stride = f.planar == PLANARCONFIG_SEPARATE ? 1 : f.samples;
    std::uint32_t width = f.width;
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    return libtiff_bytes(tif, f, unit_bytes, width, std::min(rows, f.height), stride);
}

Picture read_through_rgba(TIFF* tif, const MemoryFile& file, const Fields& f) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        throw DecodeError(std::string("unsupported kind of TIFF: ") + (message[0] != '\0' ? message : "unknown"));
    }
    const std::uint64_t picture_bytes = checked_picture_bytes(f.width, f.height, RGBA8);
    // The reader keeps one strip or tile per plane while it works.
    const std::uint64_t unit_bytes = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const std::uint64_t planes = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
    if (unit_bytes > DECODE_MEMORY_LIMIT) fail(file, "TIFF strip or tile is over the 512 MiB decoding limit");
    check_decode_memory(picture_bytes + planes * unit_bytes, "TIFF picture and strip buffers");
    check_decode_memory(picture_bytes + planes * unit_bytes + rgba_reader_libtiff_bytes(tif, f, unit_bytes),
                        "TIFF picture with libtiff's buffers");
    if (f.width == 0 || f.height == 0) return Picture::allocate(f.width, f.height, RGBA8);

    Picture picture = Picture::allocate(f.width, f.height, RGBA8);
    // The reader writes one 32-bit word per pixel: R in the low byte up to A in the high byte.
    // It flips the picture from the file's orientation to the one asked for (the orientations
    // that swap rows and columns only as their unswapped counterparts): asked for the file's own,
    // it keeps the stored layout, and the orientation is reported like the other decodes'.
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.mutable_row<std::uint8_t>(0));
    const std::uint8_t orientation = reported_orientation(f);
    picture.set_orientation(orientation);
    if (!TIFFReadRGBAImageOriented(tif, f.width, f.height, raster, orientation, 1)) {
        fail(file, "TIFF picture data is damaged or unsupported");
    }
    if constexpr (std::endian::native == std::endian::big) {
        const std::size_t pixels = static_cast<std::size_t>(f.width) * f.height;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint32_t v = raster[i];
            const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(TIFFGetR(v)), static_cast<std::uint8_t>(TIFFGetG(v)),
                                          static_cast<std::uint8_t>(TIFFGetB(v)), static_cast<std::uint8_t>(TIFFGetA(v))};
            std::memcpy(raster + i, rgba, 4);
        }
    }
    // The reader gives associated alpha as stored and premultiplies unassociated alpha; an
    // unspecified extra sample it passes on as alpha with the colour untouched.
    if (f.extra_count >= 1 && f.extra_types != nullptr &&
        (f.extra_types[0] == EXTRASAMPLE_ASSOCALPHA || f.extra_types[0] == EXTRASAMPLE_UNASSALPHA)) {
        unpremultiply_picture(picture);
    }
    return picture;
}

// Opens the file's first directory; `file` must outlive the handle.
TiffHandle open_tiff(MemoryFile& file) {
    silence_global_handlers();
    const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(DECODE_MEMORY_LIMIT));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &keep_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &ignore_warning, &file);
    TiffHandle tif(TIFFClientOpenExt("input", "r", &file, &read_proc, &write_proc, &seek_proc, &close_proc, &size_proc,
                                     &map_proc, &unmap_proc, options.get()));
    if (!tif) fail(file, "not a readable TIFF file");
    return tif;
}

// A streamed decode of a picture kept at its own precision and stored in strips of all its
// samples together, from the top: the strips are read in order as read_strips reads them, with
// the same checks, and the file is read where libtiff asks.
struct TiffStream {
    std::unique_ptr<FileChunks> chunks;
    MemoryFile file;
    TiffHandle tif;
    Fields fields;
    NativeFormat native;
    StoreFunction store = nullptr;
    std::uint32_t rows_per_strip = 0;
    std::uint64_t row_bytes = 0;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t next_top = 0;    // the first row of the next strip
    std::uint32_t strip_rows = 0;  // rows of the strip in the buffer
    std::uint32_t strip_row = 0;   // the next of them
};

class TiffRows final : public DecodedRows {
public:
    explicit TiffRows(std::unique_ptr<TiffStream> stream)
        : DecodedRows(stream->fields.width, stream->fields.height, stream->native.layout), s_(std::move(stream)) {
        set_orientation(reported_orientation(s_->fields));
    }

private:
    void decode_row(std::byte* out) override {
        TiffStream& s = *s_;
        if (s.strip_row == s.strip_rows) read_next_strip();
        auto* row = reinterpret_cast<std::uint8_t*>(out);
        s.store(row, s.native, 0, s.fields.width, s.buffer.get() + s.strip_row * s.row_bytes, s.fields.samples, 0);
        ++s.strip_row;
        if (s.native.premultiplied) unpremultiply_row(out, s.fields.width, s.native.layout);
    }

    void read_next_strip() {
        TiffStream& s = *s_;
        const std::uint32_t top = s.next_top;
        const std::uint32_t rows = std::min(s.rows_per_strip, s.fields.height - top);
        read_strip(s.tif.get(), s.file, top, rows, 0, s.row_bytes, s.buffer.get());
        s.next_top = top + rows;
        s.strip_rows = rows;
        s.strip_row = 0;
    }

    void finish_file() override {}

    std::unique_ptr<TiffStream> s_;
};

}  // namespace

std::unique_ptr<RowSource> stream_tiff(std::unique_ptr<FileChunks> chunks) {
    // Anything but a non-empty regular file is left to the whole decode.
    if (!chunks->regular() || chunks->size() == 0) return nullptr;
    auto s = std::make_unique<TiffStream>();
    s->chunks = std::move(chunks);
    s->file.chunks = s->chunks.get();
    s->tif = open_tiff(s->file);
    TIFF* tif = s->tif.get();
    const Fields& f = s->fields = read_fields(tif, s->file);
    if (!native_format(f, s->native)) return nullptr;
    const std::uint64_t picture_bytes = checked_picture_bytes(f.width, f.height, s->native.layout);
    if (f.width == 0 || f.height == 0 || TIFFIsTiled(tif)) return nullptr;
    if (f.planar == PLANARCONFIG_SEPARATE && f.samples > 1) return nullptr;

    // The checks of read_strips, in its order.
    const StripLayout layout = strip_layout(tif, s->file, f, s->native, f.samples, picture_bytes);
    // A strip that does not lie inside the file, or has no bytes, is refused by libtiff in words
    // of its own for a file in memory, but not always when it is read a piece at a time: such a
    // file is left to the whole decode. Any strip found cut short later was cut while being read.
    // An uncompressed strip shorter than its rows is read whole from the file when the file is
    // not in memory, but refused from the bytes it declares when it is: such a file is left to
    // the whole decode too.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t file_size = s->chunks->size();
    for (std::uint32_t strip = 0, count = TIFFNumberOfStrips(tif); strip < count; ++strip) {
        const std::uint64_t bytes = TIFFGetStrileByteCount(tif, strip);
        if (bytes == 0 || bytes > file_size || TIFFGetStrileOffset(tif, strip) > file_size - bytes) return nullptr;
        const std::uint64_t top = std::uint64_t{strip} * layout.rows_per_strip;
        const std::uint64_t rows = top < f.height ? std::min<std::uint64_t>(layout.rows_per_strip, f.height - top) : 0;
        if (compression == COMPRESSION_NONE && bytes < rows * layout.row_bytes) return nullptr;
    }
    s->buffer = scratch_buffer(layout.strip_bytes);
    s->store = store_function(s->native);
    s->rows_per_strip = layout.rows_per_strip;
    s->row_bytes = layout.row_bytes;
    return std::make_unique<TiffRows>(std::move(s));
}

Picture decode_tiff(FileBytes bytes) {
    MemoryFile file;
    file.bytes = bytes;
    const TiffHandle tif = open_tiff(file);
    const Fields fields = read_fields(tif.get(), file);
    NativeFormat native;
    if (native_format(fields, native)) return read_native(tif.get(), file, fields, native);
    return read_through_rgba(tif.get(), file, fields);
}

}  // namespace quantara
