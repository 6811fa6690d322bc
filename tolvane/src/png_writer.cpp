#include "png_writer.hpp"

#include <spng.h>

#include <algorithm>
#include <cassert>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "command_line.hpp"
#include "palette.hpp"

namespace tolvane::tool {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// What libspng's write callback works with. An exception must not pass through libspng's C
// frames: the callback keeps it and reports an I/O error, and it is thrown again once libspng
// has returned.
struct Output {
    ByteSink& sink;
    std::exception_ptr failure;
};

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t length) {
    Output& output = *static_cast<Output*>(user);
    try {
        output.sink.write(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), length));
        return 0;
    } catch (...) {
        output.failure = std::current_exception();
        return SPNG_IO_ERROR;
    }
}

// A failed write comes first, whatever libspng made of it; then libspng's own error, if any.
void check(int error, const Output& output) {
    if (output.failure) std::rethrow_exception(output.failure);
    if (error != 0) throw PngError(spng_strerror(error));
}

// One row of the picture with every pixel repeated `scale` times, packed two pixels a byte, the
// left one in the high nibble, into `out` (⌈width × scale / 2⌉ bytes). When the row ends in the
// middle of a byte, its low nibble is 0.
void spread_row(std::span<const std::uint8_t> row, std::uint32_t width, std::uint32_t scale, std::uint8_t* out) {
    const auto index_at = [row](std::uint32_t x) {
        return static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    };
    if (scale % 2 == 0) {
        // Every pixel fills whole bytes, both nibbles its index.
        for (std::uint32_t x = 0; x < width; ++x) {
            out = std::fill_n(out, scale / 2, static_cast<std::uint8_t>(index_at(x) * 0x11));
        }
        return;
    }
    // An odd scale: the pixels' first nibbles alternate between high and low.
    bool high = true;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t index = index_at(x);
        for (std::uint32_t k = 0; k < scale; ++k) {
            if (high) {
                *out = static_cast<std::uint8_t>(index << 4);
            } else {
                *out++ |= index;
            }
            high = !high;
        }
    }
}

// Hands one row to libspng, which answers the last row, and only that one, with "end of image".
void encode_row(spng_ctx* ctx, std::vector<std::uint8_t>& row, bool last, const Output& output) {
    const int status = spng_encode_row(ctx, row.data(), row.size());
    if (status == (last ? SPNG_EOI : 0)) return;
    check(status == 0 || status == SPNG_EOI ? SPNG_EINTERNAL : status, output);
}

// A libspng encoder that writes to a sink, its header set. Chunks that go before the image data
// are set through `ctx()`; then `start`, one `row` per row of the PNG, and `end`.
class Encoder {
public:
    Encoder(ByteSink& sink, std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t colour_type)
        : ctx_(spng_ctx_new(SPNG_CTX_ENCODER)), output_{sink, nullptr} {
        if (!ctx_) throw std::bad_alloc();
        check(spng_set_png_stream(ctx_.get(), write_to_sink, &output_));
        spng_ihdr ihdr{};
        ihdr.width = width;
        ihdr.height = height;
        ihdr.bit_depth = bit_depth;
        ihdr.color_type = colour_type;
        check(spng_set_ihdr(ctx_.get(), &ihdr));
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    spng_ctx* ctx() const noexcept { return ctx_.get(); }
    void check(int error) const { tool::check(error, output_); }

    // Rows in the PNG's own layout follow; FINALIZE writes the chunks after the image data and
    // IEND as soon as the last row is in.
    void start() {
        check(spng_encode_image(ctx_.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    }
    void row(std::vector<std::uint8_t>& row, bool last) { encode_row(ctx_.get(), row, last, output_); }
    // Should libspng ever let a failed write pass unreported, it still counts.
    void end() const { check(0); }

private:
    Context ctx_;
    Output output_;
};

}  // namespace

void write_png(const Pix4View& picture, std::uint32_t scale, ByteSink& sink, bool transparent_zero) {
    assert(!picture.empty() && scale >= 1 && scale <= MAX_SCALE);
    // At most 65535 × 16 each way, well inside the PNG limit of 2^31 - 1.
    const std::uint32_t width = picture.width * scale;
    const std::uint32_t height = picture.height * scale;

    Encoder encoder(sink, width, height, 4, SPNG_COLOR_TYPE_INDEXED);

    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(quantara::PALETTE.size());
    for (std::size_t i = 0; i < quantara::PALETTE.size(); ++i) {
        const quantara::PaletteColour colour = quantara::PALETTE[i];
        plte.entries[i] = spng_plte_entry{colour.r, colour.g, colour.b, 0};
    }
    encoder.check(spng_set_plte(encoder.ctx(), &plte));
    if (transparent_zero) {
        // Entries past the last tRNS entry are opaque.
        spng_trns trns{};
        trns.n_type3_entries = 1;
        trns.type3_alpha[0] = 0;
        encoder.check(spng_set_trns(encoder.ctx(), &trns));
    }

    // Filters, row by row: the first row of each block of `scale` rows goes unfiltered (palette
    // indices gain nothing from differences); the rows that repeat it take the Up filter, which
    // turns them into zeros. Deflate finds a repeated row by itself only within its 32 KiB window,
    // while zeros cost next to nothing at any width: 4096 x 4096 at scale 16 went from 71 MB in
    // 20 s to 7 MB in 8 s. Both filters are allowed while libspng sets up, so that it prepares for
    // filtering; the choice narrows before each row. It changes how well rows compress, never
    // what they hold.
    encoder.check(spng_set_option(encoder.ctx(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE | SPNG_FILTER_CHOICE_UP));
    encoder.start();

    std::vector<std::uint8_t> row((std::size_t{width} + 1) / 2);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        spread_row(picture.row(y), picture.width, scale, row.data());
        for (std::uint32_t k = 0; k < scale; ++k) {
            const bool last = y + 1 == picture.height && k + 1 == scale;
            const int filter = k == 0 ? SPNG_FILTER_CHOICE_NONE : SPNG_FILTER_CHOICE_UP;
            encoder.check(spng_set_option(encoder.ctx(), SPNG_FILTER_CHOICE, filter));
            encoder.row(row, last);
        }
    }
    encoder.end();
}

void write_rgb_png(std::uint32_t width, std::uint32_t height, const RgbRowMaker& make_row, ByteSink& sink) {
    assert(width > 0 && height > 0);
    Encoder encoder(sink, width, height, 8, SPNG_COLOR_TYPE_TRUECOLOR);
    encoder.start();

    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        make_row(y, row);
        encoder.row(row, y + 1 == height);
    }
    encoder.end();
}

}  // namespace tolvane::tool
