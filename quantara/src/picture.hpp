// Decoded pictures in the decoder's own sample layout, and the per-decode memory limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "quantara/window.hpp"

namespace quantara {

enum class SampleType : std::uint8_t { U8, U16, F32 };

// Grey (1 channel), grey + alpha (2), RGB (3) or RGBA (4), at 8 or 16 bits per sample, or RGB and
// RGBA as 32-bit floats.
struct Layout {
    std::uint8_t channels = 4;
    SampleType type = SampleType::U8;

    bool has_alpha() const noexcept { return channels == 2 || channels == 4; }
    std::size_t sample_bytes() const noexcept { return type == SampleType::U8 ? 1 : type == SampleType::U16 ? 2 : 4; }
    std::size_t pixel_bytes() const noexcept { return channels * sample_bytes(); }
    friend bool operator==(const Layout&, const Layout&) = default;
};

inline constexpr Layout GREY8{1, SampleType::U8};
inline constexpr Layout GREY_ALPHA8{2, SampleType::U8};
inline constexpr Layout RGB8{3, SampleType::U8};
inline constexpr Layout RGBA8{4, SampleType::U8};
inline constexpr Layout GREY16{1, SampleType::U16};
inline constexpr Layout GREY_ALPHA16{2, SampleType::U16};
inline constexpr Layout RGB16{3, SampleType::U16};
inline constexpr Layout RGBA16{4, SampleType::U16};
inline constexpr Layout RGB_F32{3, SampleType::F32};
inline constexpr Layout RGBA_F32{4, SampleType::F32};

// One decode may use at most this many bytes for the picture and its large intermediate buffers.
inline constexpr std::uint64_t DECODE_MEMORY_LIMIT = 536870912;  // 512 MiB

// A decoder's refusal of a file; the description follows "Failed to open image".
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& description) : std::runtime_error(description) {}
};

// Bytes of a width × height picture in `layout`, computed in 64 bits; throws DecodeError when
// they pass DECODE_MEMORY_LIMIT. Decoders call this before allocating pixels.
std::uint64_t checked_picture_bytes(std::uint64_t width, std::uint64_t height, Layout layout);

// Throws DecodeError when a decoder's intermediate buffer of `bytes` would pass the limit.
void check_decode_memory(std::uint64_t bytes, const char* what);

// A picture: width × height pixels, rows from the top, samples of each pixel together. Pictures
// are values that never change once made; a cut shares the samples of the picture it came from,
// so cutting costs no copy.
class Picture {
public:
    Picture() = default;

    // A new picture with uninitialised samples, for a producer to fill through `mutable_row`.
    // Throws std::bad_alloc when the memory cannot be obtained.
    static Picture allocate(std::uint32_t width, std::uint32_t height, Layout layout);
    // The same with every sample 0.
    static Picture zeroed(std::uint32_t width, std::uint32_t height, Layout layout);

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    Layout layout() const noexcept { return layout_; }
    bool empty() const noexcept { return width_ == 0 || height_ == 0; }
    // Samples in one row (width × channels).
    std::size_t row_samples() const noexcept { return static_cast<std::size_t>(width_) * layout_.channels; }

    // Row y as samples of type T, which must match the layout's sample type.
    template <class T>
    const T* row(std::uint32_t y) const noexcept {
        return reinterpret_cast<const T*>(bytes_ + (offset_ + static_cast<std::size_t>(y) * stride_) * layout_.sample_bytes());
    }
    // For the producer of a freshly allocated picture only, before it is handed on.
    template <class T>
    T* mutable_row(std::uint32_t y) noexcept {
        return reinterpret_cast<T*>(bytes_ + (offset_ + static_cast<std::size_t>(y) * stride_) * layout_.sample_bytes());
    }

    // The w × h rectangle at (x, y), which must lie inside the picture; shares the samples.
    Picture cut(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const;
    Picture cut(const Window& window) const { return cut(window.x, window.y, window.width, window.height); }

    // How the stored picture is to be turned to be seen upright, 1 (as stored) to 8 as EXIF
    // numbers the orientations: what the file says, set by its decoder. The picture itself is
    // always as stored; UprightRows reads it turned.
    std::uint8_t orientation() const noexcept { return orientation_; }
    void set_orientation(std::uint8_t orientation) noexcept { orientation_ = orientation; }

private:
    std::shared_ptr<std::byte[]> storage_;
    std::byte* bytes_ = nullptr;
    std::size_t offset_ = 0;  // in samples, from `bytes_`
    std::size_t stride_ = 0;  // samples from one row to the next
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    Layout layout_{};
    std::uint8_t orientation_ = 1;
};

// The final picture of a conversion: 8-bit R, G, B, A per pixel, rows packed from the top.
struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
};

}  // namespace quantara
