// The stages after loading, run on a picture loaded once (as the studio does for every change),
// give the conversion of the file itself, and tell which part of the picture was scaled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert.hpp"
#include "load_picture.hpp"
#include "png_fixture.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using testing::encode_png;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;

// A 90 × 60 picture: a textured block at (20, 10), 50 × 40, on a see-through (or black) ground.
std::vector<std::uint8_t> framed_picture(bool alpha) {
    std::vector<std::uint8_t> rows;
    for (std::uint32_t y = 0; y < 60; ++y) {
        for (std::uint32_t x = 0; x < 90; ++x) {
            const bool inside = x >= 20 && x < 70 && y >= 10 && y < 50;
            const auto level = static_cast<std::uint8_t>(inside ? 40 + (x * 7 + y * 13) % 200 : 0);
            for (int c = 0; c < 3; ++c) rows.push_back(static_cast<std::uint8_t>(level + c * 5 * inside));
            if (alpha) rows.push_back(inside ? 255 : 0);
        }
    }
    return encode_png({90, 60, static_cast<std::uint8_t>(alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR),
                       8, rows, {}, std::nullopt});
}

TEST(UprightStages, GiveTheConversionOfTheFileAndTheWindowItScaled) {
    const ScratchDir scratch;
    const std::string with_alpha = (scratch / "alpha.png").string();
    const std::string opaque = (scratch / "opaque.png").string();
    write_file(with_alpha, framed_picture(true));
    write_file(opaque, framed_picture(false));

    const struct {
        std::string input;
        std::uint32_t w, h;
        KeyMode key;
        bool nearest;
        DitherMode dither;
        Window window;  // of the 90 × 60 picture
    } cases[] = {
        // Trimmed to the block plus 1/50 of its span (at least a pixel), then cut to 2:1.
        {with_alpha, 40, 20, KeyMode::Alpha, false, DitherMode::Linear, {19, 9 + 8, 52, 26}},
        {with_alpha, 20, 20, KeyMode::Alpha, true, DitherMode::Classic, {19 + 5, 9, 42, 42}},
        // No trim: the aspect crop of the whole picture.
        {with_alpha, 30, 10, KeyMode::None, false, DitherMode::None, {0, 15, 90, 30}},
        {opaque, 30, 20, KeyMode::Alpha, false, DitherMode::Ordered, {0, 0, 90, 60}},
        {opaque, 10, 10, KeyMode::Black, false, DitherMode::None, {24, 9, 42, 42}},
    };
    for (const auto& c : cases) {
        ConvertOptions options;
        options.input_path = c.input;
        options.target_w = c.w;
        options.target_h = c.h;
        options.key_mode = c.key;
        options.nearest = c.nearest;
        options.dither_mode = c.dither;
        const std::string label = c.input + " " + std::to_string(c.w) + "x" + std::to_string(c.h);

        const FinalPicture from_upright = StoredPicture(load_picture(options.input_path)).convert(options);
        for (const ReadMode mode : {ReadMode::Whole, ReadMode::Rows}) {
            const FinalPicture from_file = prepare_final_picture(options, mode);
            EXPECT_EQ(from_upright.picture.pixels, from_file.picture.pixels) << label;
            EXPECT_EQ(from_upright.mask, from_file.mask) << label;
            EXPECT_EQ(quantize_final_picture(from_upright, options), quantize_final_picture(from_file, options)) << label;
            for (const FinalPicture* result : {&from_upright, &from_file}) {
                EXPECT_EQ(result->window.x, c.window.x) << label;
                EXPECT_EQ(result->window.y, c.window.y) << label;
                EXPECT_EQ(result->window.width, c.window.width) << label;
                EXPECT_EQ(result->window.height, c.window.height) << label;
                EXPECT_EQ(result->inner.x, 0u) << label;
                EXPECT_EQ(result->inner.width, c.w) << label;
                EXPECT_EQ(result->inner.height, c.h) << label;
            }
        }
    }
}

}  // namespace
}  // namespace quantara
