/*
 * Renders a stored picture as an upright PNG whose long side is at most STUDIO_DISPLAY_SIZE, never
 * enlarging it. Rows are turned upright first, then scaled down in one or two steps, laid over a
 * checkerboard where transparent, and encoded in memory. source_view_scale gives the matching
 * factor from the same long-side rule.
 */
#include "source_view.hpp"

#include <algorithm>
#include <span>

#include "byte_sink.hpp"
#include "resample.hpp"
#include "rgba8.hpp"
#include "png_writer.hpp"
#include "upright_rows.hpp"
#include "orientation.hpp"

namespace tolvane::tool {

double source_view_scale(std::uint32_t width, std::uint32_t height) noexcept {
    const std::uint32_t long_side = std::max(width, height);
    return long_side > STUDIO_DISPLAY_SIZE ? double(STUDIO_DISPLAY_SIZE) / long_side : 1.0;
}

std::string source_view_png(const quantara::Picture& stored, std::uint8_t turn) {
    quantara::UprightRows upright(stored, turn, quantara::upright_window(stored.width(), stored.height(), turn));
    const std::uint32_t long_side = std::max(upright.width(), upright.height());
    std::uint32_t width = upright.width();
    std::uint32_t height = upright.height();
    if (long_side > STUDIO_DISPLAY_SIZE) {
        // The product is taken in 64 bits, as it could overflow 32. Division rounds down, so a
        // very thin picture needs the minimum of 1: at a display size of 1000, 10000 by 3 would
        // otherwise get height 0.
        width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{width} * STUDIO_DISPLAY_SIZE / long_side));
        height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{height} * STUDIO_DISPLAY_SIZE / long_side));
    }
    // A large picture is first thinned to twice the size shown by taking every n-th pixel, so that
    // the filter reads a few megapixels, not all of them.
    quantara::RgbaPicture small;
    if (long_side > 2 * STUDIO_DISPLAY_SIZE) {
        const quantara::Picture thinned =
            quantara::resample(upright, width * 2, height * 2, quantara::ResampleFilter::Nearest);
        // The thinned copy is already upright, so it is read as stored; passing the turn again
        // would rotate it twice.
        quantara::UprightRows rows(thinned, quantara::ORIENT_AS_STORED, quantara::Window{0, 0, thinned.width(), thinned.height()});
        small = quantara::to_rgba8(quantara::resample(rows, width, height, quantara::ResampleFilter::Lanczos3));
    } else {
        small = quantara::to_rgba8(quantara::resample(upright, width, height, quantara::ResampleFilter::Lanczos3));
    }
    MemorySink sink;
    write_rgb_png(
        width, height,
        [&small](std::uint32_t y, std::span<std::uint8_t> row) {
            for (std::uint32_t x = 0; x < small.width; ++x) {
                const std::uint8_t* pixel = &small.pixels[(std::size_t{y} * small.width + x) * 4];
                // Squares are 8 pixels wide: (8, 0) gives 1 and is grey, (8, 8) gives 2 and is
                // white.
                const unsigned checker = ((x / 8 + y / 8) % 2) ? 0xCC : 0xFF;
                for (int c = 0; c < 3; ++c) {
                    // Adding 127 rounds to nearest: colour 10 at alpha 128 over 204 gives 27188 /
                    // 255, about 106.6, stored as 107.
                    row[x * 3 + static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>((pixel[c] * pixel[3] + checker * (255u - pixel[3]) + 127) / 255);
                }
            }
        },
        sink);
    return {sink.bytes().begin(), sink.bytes().end()};
}

}  // namespace tolvane::tool
