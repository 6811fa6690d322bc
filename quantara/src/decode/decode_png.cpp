// PNG (and the default image of an APNG) through libspng. 8- and 16-bit samples are kept, palette
// pictures become RGB (RGBA with a tRNS chunk), and a tRNS colour key gives grey and RGB pictures
// an alpha channel. Every checksum is verified. The orientation in an eXIf chunk before the image
// data is reported with the picture.
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "decoders.hpp"
#include "exif.hpp"
#include "file_chunks.hpp"

namespace quantara {
namespace {

// libspng's own allocations, counted so that they stay within what the decode limit leaves
// beside the picture. Each block carries its size in front of it.
struct CountingAllocator {
    static constexpr std::size_t HEADER = alignof(std::max_align_t);
    std::uint64_t in_use = 0;
    std::uint64_t limit = DECODE_MEMORY_LIMIT;
};

// libspng's allocator callbacks take no user pointer: the decoder is single-threaded per call, so
// a thread-local pointer names the current allocator.
thread_local CountingAllocator* current_allocator = nullptr;

std::size_t& stored_size(void* block) noexcept { return *static_cast<std::size_t*>(block); }

void* counted_malloc(std::size_t size) {
    CountingAllocator& a = *current_allocator;
    if (size > a.limit || a.in_use > a.limit - size) return nullptr;
    void* block = std::malloc(size + CountingAllocator::HEADER);
    if (block == nullptr) return nullptr;
    stored_size(block) = size;
    a.in_use += size;
    return static_cast<std::byte*>(block) + CountingAllocator::HEADER;
}

void counted_free(void* pointer) {
    if (pointer == nullptr) return;
    void* block = static_cast<std::byte*>(pointer) - CountingAllocator::HEADER;
    current_allocator->in_use -= stored_size(block);
    std::free(block);
}

void* counted_realloc(void* pointer, std::size_t size) {
    if (pointer == nullptr) return counted_malloc(size);
    void* block = static_cast<std::byte*>(pointer) - CountingAllocator::HEADER;
    const std::size_t old_size = stored_size(block);
    CountingAllocator& a = *current_allocator;
    if (size > old_size && (size - old_size > a.limit || a.in_use > a.limit - (size - old_size))) return nullptr;
    void* grown = std::realloc(block, size + CountingAllocator::HEADER);
    if (grown == nullptr) return nullptr;
    stored_size(grown) = size;
    a.in_use = a.in_use - old_size + size;
    return static_cast<std::byte*>(grown) + CountingAllocator::HEADER;
}

void* counted_calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* pointer = counted_malloc(count * size);
    if (pointer != nullptr) std::memset(pointer, 0, count * size);
    return pointer;
}

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Sets the allocator for the current decode and restores the previous one afterwards.
class AllocatorScope {
public:
    explicit AllocatorScope(CountingAllocator& allocator) : previous_(current_allocator) {
        current_allocator = &allocator;
    }
    AllocatorScope(const AllocatorScope&) = delete;
    AllocatorScope& operator=(const AllocatorScope&) = delete;
    ~AllocatorScope() { current_allocator = previous_; }

private:
    CountingAllocator* previous_;
};

void check(int error, const char* step) {
    if (error != 0) throw DecodeError(std::string("PNG ") + step + ": " + spng_strerror(error));
}

struct Output {
    Layout layout;
    int format;
    int flags;
};

// The layout the picture keeps and the libspng format that produces it.
Output output_for(const spng_ihdr& ihdr, bool has_trns) {
    const bool wide = ihdr.bit_depth == 16;
    const int trns = has_trns ? SPNG_DECODE_TRNS : 0;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (wide) return has_trns ? Output{GREY_ALPHA16, SPNG_FMT_GA16, trns} : Output{GREY16, SPNG_FMT_PNG, 0};
            return has_trns ? Output{GREY_ALPHA8, SPNG_FMT_GA8, trns} : Output{GREY8, SPNG_FMT_G8, 0};
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (wide) return has_trns ? Output{RGBA16, SPNG_FMT_RGBA16, trns} : Output{RGB16, SPNG_FMT_PNG, 0};
            return has_trns ? Output{RGBA8, SPNG_FMT_RGBA8, trns} : Output{RGB8, SPNG_FMT_RGB8, 0};
        case SPNG_COLOR_TYPE_INDEXED:
            return has_trns ? Output{RGBA8, SPNG_FMT_RGBA8, trns} : Output{RGB8, SPNG_FMT_RGB8, 0};
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return Output{wide ? GREY_ALPHA16 : GREY_ALPHA8, SPNG_FMT_PNG, 0};
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return wide ? Output{RGBA16, SPNG_FMT_RGBA16, 0} : Output{RGBA8, SPNG_FMT_RGBA8, 0};
        default: break;
    }
    throw DecodeError("PNG has an unsupported colour type");
}

// Limits on what libspng reads into memory beside the pixels: one chunk, and all cached
// ancillary chunks together.
constexpr std::size_t CHUNK_SIZE_LIMIT = 64u << 20;
constexpr std::size_t CHUNK_CACHE_LIMIT = 64u << 20;

// The checks and limits every decode sets before it reads anything.
void set_up(spng_ctx* ctx) {
    // Checksums of every chunk are verified; a damaged chunk refuses the file.
    check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR), "setup");
    check(spng_set_image_limits(ctx, 1u << 29, 1u << 29), "setup");
    check(spng_set_chunk_limits(ctx, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT), "setup");
}

struct Header {
    spng_ihdr ihdr{};
    Output output{};
    std::size_t bytes = 0;  // of the whole picture
    std::uint8_t orientation = 1;
};

// Reads the header, picks the output layout and checks the decode limit; libspng's allocations
// are then held to what the limit leaves beside the picture.
Header read_header(spng_ctx* ctx, CountingAllocator& allocator) {
    Header header;
    check(spng_get_ihdr(ctx, &header.ihdr), "header");
    spng_trns trns{};
    const int trns_status = spng_get_trns(ctx, &trns);
    if (trns_status != 0 && trns_status != SPNG_ECHUNKAVAIL) check(trns_status, "transparency");
    header.output = output_for(header.ihdr, trns_status == 0);

    const std::uint64_t bytes = checked_picture_bytes(header.ihdr.width, header.ihdr.height, header.output.layout);
    // Whatever libspng still needs (row buffers, inflate state) has to fit beside the picture.
    allocator.limit = DECODE_MEMORY_LIMIT - bytes;
    check(spng_decoded_image_size(ctx, header.output.format, &header.bytes), "size");
    if (header.bytes != bytes) throw DecodeError("PNG decoded size does not match its header");
    // The chunks before the image data are read by now: only an eXIf chunk among them counts, in
    // the whole decode as in the streamed one, which cannot wait for the end of the file.
    spng_exif exif{};
    if (spng_get_exif(ctx, &exif) == 0 && exif.data != nullptr) {
        header.orientation = exif_orientation(std::as_bytes(std::span(exif.data, exif.length)));
    }
    return header;
}

// The file for libspng's stream reads, which ask for a few bytes to 8 KiB at a time: read ahead
// in larger pieces. A read libspng cannot have in full is the end of the file, as when it reads
// from a buffer.
struct StreamInput {
    static constexpr std::size_t SIZE = 65536;

    std::unique_ptr<FileChunks> file;
    std::unique_ptr<std::uint8_t[]> buffer = std::make_unique<std::uint8_t[]>(SIZE);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool read_failed = false;
    std::string read_error;
};

int read_stream(spng_ctx*, void* user, void* destination, std::size_t length) {
    auto& input = *static_cast<StreamInput*>(user);
    auto* out = static_cast<std::uint8_t*>(destination);
    try {
        while (length > 0) {
            if (input.begin == input.end) {
                input.begin = 0;
                input.end = input.file->read_full(input.buffer.get(), StreamInput::SIZE);
                if (input.end == 0) return SPNG_IO_EOF;
            }
            const std::size_t n = std::min(length, input.end - input.begin);
            std::memcpy(out, input.buffer.get() + input.begin, n);
            input.begin += n;
            out += n;
            length -= n;
        }
    } catch (const tolvane::IoError& error) {
        input.read_failed = true;
        try {
            input.read_error = error.description();
        } catch (...) {
        }
        return SPNG_IO_ERROR;
    } catch (...) {
        input.read_failed = true;
        return SPNG_IO_ERROR;
    }
    return 0;
}

// A streamed decode: every libspng call runs with this decode's allocator.
class PngRows final : public DecodedRows {
public:
    PngRows(std::unique_ptr<StreamInput> input, std::unique_ptr<CountingAllocator> allocator, Context ctx,
            const Header& header)
        : DecodedRows(header.ihdr.width, header.ihdr.height, header.output.layout),
          input_(std::move(input)),
          allocator_(std::move(allocator)),
          ctx_(std::move(ctx)) {
        set_orientation(header.orientation);
    }
    ~PngRows() override {
        const AllocatorScope scope(*allocator_);
        ctx_.reset();
    }
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

private:
    void decode_row(std::byte* out) override {
        const AllocatorScope scope(*allocator_);
        const int error = spng_decode_row(ctx_.get(), out, row_bytes());
        if (error != 0 && error != SPNG_EOI) fail(error);
    }
    void finish_file() override {
        const AllocatorScope scope(*allocator_);
        const int error = spng_decode_chunks(ctx_.get());
        if (error != 0) fail(error);
    }
    [[noreturn]] void fail(int error) {
        if (input_->read_failed) throw tolvane::IoError(input_->read_error);
        check(error, "data");
        throw DecodeError("PNG data: unexpected end of decoding");
    }

    std::unique_ptr<StreamInput> input_;
    std::unique_ptr<CountingAllocator> allocator_;
    Context ctx_;
};

}  // namespace

Picture decode_png(FileBytes file) {
    CountingAllocator allocator;
    const AllocatorScope scope(allocator);
    spng_alloc callbacks{counted_malloc, counted_realloc, counted_calloc, counted_free};
    const Context ctx(spng_ctx_new2(&callbacks, 0));
    if (!ctx) throw DecodeError("PNG decoder could not be set up: out of memory");

    set_up(ctx.get());
    check(spng_set_png_buffer(ctx.get(), file.data(), file.size()), "setup");
    const Header header = read_header(ctx.get(), allocator);

    Picture picture = Picture::allocate(header.ihdr.width, header.ihdr.height, header.output.layout);
    picture.set_orientation(header.orientation);
    if (header.bytes != 0) {
        check(spng_decode_image(ctx.get(), picture.mutable_row<std::uint8_t>(0), header.bytes, header.output.format,
                                header.output.flags),
              "data");
        // Read on to the end: this verifies the checksum of the last image data chunk and the
        // chunks after it.
        check(spng_decode_chunks(ctx.get()), "data");
    }
    return picture;
}

std::unique_ptr<RowSource> stream_png(std::unique_ptr<FileChunks> file) {
    auto allocator = std::make_unique<CountingAllocator>();
    auto input = std::make_unique<StreamInput>();
    input->file = std::move(file);
    const AllocatorScope scope(*allocator);
    spng_alloc callbacks{counted_malloc, counted_realloc, counted_calloc, counted_free};
    Context ctx(spng_ctx_new2(&callbacks, 0));
    if (!ctx) throw DecodeError("PNG decoder could not be set up: out of memory");
    // Frees the context under this allocator when anything below fails.
    struct Release {
        Context& ctx;
        ~Release() { ctx.reset(); }
    } release{ctx};

    const auto fail = [&](int error, const char* step) {
        if (error != 0 && input->read_failed) throw tolvane::IoError(input->read_error);
        check(error, step);
    };
    set_up(ctx.get());
    fail(spng_set_png_stream(ctx.get(), read_stream, input.get()), "setup");
    Header header;
    try {
        header = read_header(ctx.get(), *allocator);
    } catch (const DecodeError&) {
        if (input->read_failed) throw tolvane::IoError(input->read_error);
        throw;
    }
    // Interlaced rows come pass by pass, not from the top: those pictures are decoded whole.
    if (header.ihdr.interlace_method != SPNG_INTERLACE_NONE) return nullptr;
    fail(spng_decode_image(ctx.get(), nullptr, 0, header.output.format, header.output.flags | SPNG_DECODE_PROGRESSIVE),
         "data");
    return std::make_unique<PngRows>(std::move(input), std::move(allocator), std::move(ctx), header);
}

}  // namespace quantara
