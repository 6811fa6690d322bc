// Fuzzes the whole loader dispatch: the first byte picks the format, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

#include "load_picture.hpp"

namespace {

// Runs one decoder on each fuzzed input, chosen from this table by the first byte modulo its 15
// entries. Reordering or adding entries changes which format a saved input reaches.
constexpr quantara::ImageFormat FORMATS[] = {
    quantara::ImageFormat::Png,  quantara::ImageFormat::Jpeg, quantara::ImageFormat::Gif,
    quantara::ImageFormat::WebP, quantara::ImageFormat::Pnm,  quantara::ImageFormat::Tiff,
    quantara::ImageFormat::Tga,  quantara::ImageFormat::Dds,  quantara::ImageFormat::Bmp,
    quantara::ImageFormat::Ico,  quantara::ImageFormat::Hdr,  quantara::ImageFormat::Exr,
    quantara::ImageFormat::Farbfeld, quantara::ImageFormat::Qoi, quantara::ImageFormat::Avif,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no format byte, and size - 1 would wrap round.
    if (size == 0) return 0;
    // For example, byte 16 gives index 1, Jpeg.
    const quantara::ImageFormat format = FORMATS[data[0] % std::size(FORMATS)];
    try {
        (void)quantara::decode_as(format, quantara::FileBytes(data + 1, size - 1));
    } catch (const quantara::DecodeError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
