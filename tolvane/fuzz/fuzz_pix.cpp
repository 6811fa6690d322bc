// libFuzzer entry point for the ".pix" reader and the PNG writer: any input is read or refused;
// an accepted picture that is not too large is also rendered, at a scale that the input's last
// byte picks, and the PNG must come out whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "byte_sink.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"

namespace {

// Rendering is linear in the PNG's pixels; a bound keeps each run short.
constexpr std::uint64_t MAX_PNG_PIXELS = std::uint64_t{1} << 20;

bool ends_with_iend(const tolvane::Bytes& png) {
    static constexpr std::uint8_t IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (png.size() < 8 + sizeof IEND) return false;
    for (std::size_t i = 0; i < sizeof IEND; ++i) {
        if (png[png.size() - sizeof IEND + i] != IEND[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reading = tolvane::tool::read_pix4(std::span<const std::uint8_t>(data, size));
    const auto* picture = std::get_if<tolvane::tool::Pix4View>(&reading);
    if (picture == nullptr || picture->empty()) return 0;
    (void)tolvane::tool::used_indices(*picture);

    const std::uint32_t scale = 1 + data[size - 1] % 16u;
    const std::uint64_t pixels = std::uint64_t{picture->width} * picture->height * scale * scale;
    if (pixels > MAX_PNG_PIXELS) return 0;
    tolvane::MemorySink sink;
    tolvane::tool::write_png(*picture, scale, sink);
    if (!ends_with_iend(sink.bytes())) std::abort();
    return 0;
}
