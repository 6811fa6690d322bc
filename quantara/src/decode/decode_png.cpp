// PNG (and the default image of an APNG) through libspng. 8- and 16-bit samples are kept, palette
// pictures become RGB (RGBA with a tRNS chunk), and a tRNS colour key gives grey and RGB pictures
// an alpha channel. Every checksum is verified.
#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "decoders.hpp"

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

}  // namespace

Picture decode_png(FileBytes file) {
    CountingAllocator allocator;
    const AllocatorScope scope(allocator);
    spng_alloc callbacks{counted_malloc, counted_realloc, counted_calloc, counted_free};
    const Context ctx(spng_ctx_new2(&callbacks, 0));
    if (!ctx) throw DecodeError("PNG decoder could not be set up: out of memory");

    // Checksums of every chunk are verified; a damaged chunk refuses the file.
    check(spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR), "setup");
    check(spng_set_image_limits(ctx.get(), 1u << 29, 1u << 29), "setup");
    check(spng_set_chunk_limits(ctx.get(), CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT), "setup");
    check(spng_set_png_buffer(ctx.get(), file.data(), file.size()), "setup");

    spng_ihdr ihdr{};
    check(spng_get_ihdr(ctx.get(), &ihdr), "header");
    spng_trns trns{};
    const int trns_status = spng_get_trns(ctx.get(), &trns);
    if (trns_status != 0 && trns_status != SPNG_ECHUNKAVAIL) check(trns_status, "transparency");
    const Output output = output_for(ihdr, trns_status == 0);

    const std::uint64_t bytes = checked_picture_bytes(ihdr.width, ihdr.height, output.layout);
    // Whatever libspng still needs (row buffers, inflate state) has to fit beside the picture.
    allocator.limit = DECODE_MEMORY_LIMIT - bytes;
    std::size_t decoded_size = 0;
    check(spng_decoded_image_size(ctx.get(), output.format, &decoded_size), "size");
    if (decoded_size != bytes) throw DecodeError("PNG decoded size does not match its header");

    Picture picture = Picture::allocate(ihdr.width, ihdr.height, output.layout);
    if (bytes != 0) {
        check(spng_decode_image(ctx.get(), picture.mutable_row<std::uint8_t>(0), decoded_size, output.format,
                                output.flags),
              "data");
        // Read on to the end: this verifies the checksum of the last image data chunk and the
        // chunks after it.
        check(spng_decode_chunks(ctx.get()), "data");
    }
    return picture;
}

}  // namespace quantara
