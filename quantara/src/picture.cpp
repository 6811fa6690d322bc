/*
 * Bounds the memory of a decode and makes pictures as views into shared sample buffers. The two
 * checks refuse sizes over the limit with DecodeError, while allocate() guards only against
 * overflow. A cut copies the view and moves its offset, so the buffer lives until the last picture
 * sharing it is gone.
 */
#include "picture.hpp"

#include <cstring>
#include <new>

#include "memory.hpp"

namespace quantara {

std::uint64_t checked_picture_bytes(std::uint64_t width, std::uint64_t height, Layout layout) {
    const std::uint64_t pixel = layout.pixel_bytes();
    // Both factors are below 2^32 in practice; guard the products anyway.
    if (width != 0 && height > DECODE_MEMORY_LIMIT / width) {
        throw DecodeError("picture of " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels is over the 512 MiB decoding limit");
    }
    // Cannot wrap, as width × height is at most 2^29 here. 20000 × 10000 passes the test above,
    // then fails as RGBA8 (800,000,000 bytes) but passes as GREY8.
    const std::uint64_t bytes = width * height * pixel;
    if (bytes > DECODE_MEMORY_LIMIT) {
        throw DecodeError("picture of " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels is over the 512 MiB decoding limit");
    }
    return bytes;
}

void check_decode_memory(std::uint64_t bytes, const char* what) {
    if (bytes > DECODE_MEMORY_LIMIT) throw DecodeError(std::string(what) + " is over the 512 MiB decoding limit");
}

Picture Picture::allocate(std::uint32_t width, std::uint32_t height, Layout layout) {
    Picture picture;
    picture.width_ = width;
    picture.height_ = height;
    picture.layout_ = layout;
    picture.stride_ = picture.row_samples();
    const std::size_t bytes = picture.stride_ * height * layout.sample_bytes();
    // If the product wrapped round, dividing back gives a smaller stride.
    if (height != 0 && picture.stride_ != 0 && bytes / height / layout.sample_bytes() != picture.stride_) {
        throw std::bad_alloc();
    }
    if (bytes != 0) {
        // The deleter carries the byte count that release_buffer takes; an empty picture keeps a
        // null bytes_.
        picture.storage_ = std::shared_ptr<std::byte[]>(
            tolvane::allocate_buffer(bytes), [bytes](std::byte* memory) { tolvane::release_buffer(memory, bytes); });
    }
    picture.bytes_ = picture.storage_.get();
    return picture;
}

Picture Picture::zeroed(std::uint32_t width, std::uint32_t height, Layout layout) {
    Picture picture = allocate(width, height, layout);
    if (picture.bytes_ != nullptr) {
        std::memset(picture.bytes_, 0, picture.stride_ * height * layout.sample_bytes());
    }
    return picture;
}

Picture Picture::cut(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const {
    Picture part = *this;
    part.width_ = w;
    part.height_ = h;
    if (w != 0 && h != 0) {
        // Added to the present offset, so a cut can be cut again; (10, 2) in RGB rows of 300
        // samples adds 630.
        part.offset_ = offset_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * layout_.channels;
    }
    return part;
}

}  // namespace quantara
