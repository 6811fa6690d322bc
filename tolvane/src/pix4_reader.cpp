#include "pix4_reader.hpp"

#include <algorithm>
#include <array>

#include "input_file.hpp"
#include "wording.hpp"

namespace tolvane::tool {

Pix4Reading read_pix4(std::span<const std::uint8_t> file) {
    const std::string length = std::to_string(file.size());
    if (file.size() < quantara::PIX4_HEADER_BYTES) {
        return Pix4Problem{"it is " + byte_count(file.size()) + " long, shorter than the 8-byte header"};
    }
    if (!std::equal(quantara::PIX4_MAGIC.begin(), quantara::PIX4_MAGIC.end(), file.begin())) {
        return Pix4Problem{"it does not begin with \"PIX4\""};
    }
    const std::uint32_t width = u16_at(file, 4);
    const std::uint32_t height = u16_at(file, 6);
    // At most 8 + 65535 × 32768 bytes: no overflow in 64 bits.
    const std::uint64_t expected = quantara::pix4_file_size(width, height);
    if (file.size() < expected) {
        return Pix4Problem{"it is truncated: a " + size_text(width, height) + " picture needs " +
                           std::to_string(expected) + " bytes, the file has " + length};
    }
    if (file.size() > expected) {
        return Pix4Problem{"it is " + length + " bytes long, but a " + size_text(width, height) + " picture needs " +
                           std::to_string(expected) + " bytes"};
    }
    return Pix4View{width, height, file.subspan(quantara::PIX4_HEADER_BYTES)};
}

std::uint16_t used_indices(const Pix4View& picture) noexcept {
    // Bytes that hold two pixels are only marked as seen on the way; the indices are taken from
    // the 256 possible values at the end. For an odd width the last byte of each row holds one
    // pixel, in its high nibble, and is looked at on its own.
    std::array<bool, 256> seen{};
    std::uint32_t used = 0;
    const std::size_t pairs = picture.width / 2;
    const bool lone_last = picture.width % 2 != 0;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::span<const std::uint8_t> row = picture.row(y);
        for (std::size_t i = 0; i < pairs; ++i) seen[row[i]] = true;
        if (lone_last) used |= 1u << (row[pairs] >> 4);
    }
    for (std::uint32_t byte = 0; byte < seen.size(); ++byte) {
        if (seen[byte]) used |= 1u << (byte >> 4) | 1u << (byte & 0x0F);
    }
    return static_cast<std::uint16_t>(used);
}

}  // namespace tolvane::tool
