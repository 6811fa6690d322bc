// A caller that converts one picture again and again with other options (tolvane's studio): what
// it measured and scaled for the change before is used again where the change leaves it, and for a
// change of any option the picture it shows is the one a conversion from scratch gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert.hpp"
#include "quantara/command_line.hpp"

namespace quantara {
namespace {

// 61 × 37, RGBA: a busy, saturated block off centre on a dark ground that is see-through on the
// left, so that the trim, the aspect crop, attention and the tone all have something to do.
Picture test_picture() {
    Picture picture = Picture::allocate(61, 37, RGBA8);
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < picture.width(); ++x) {
            const bool block = x >= 30 && x < 52 && y >= 4 && y < 30;
            std::uint8_t* p = row + std::size_t{x} * 4;
            p[0] = static_cast<std::uint8_t>(block ? 90 + (x * 31 + y * 7) % 160 : 12 + x % 7);
            p[1] = static_cast<std::uint8_t>(block ? 40 + (x * 3 + y * 23) % 140 : 9 + y % 5);
            p[2] = static_cast<std::uint8_t>(block ? 210 - (x * 11 + y * 5) % 170 : 20);
            p[3] = static_cast<std::uint8_t>(x < 6 ? 0 : 255);
        }
    }
    return picture;
}

ConvertOptions parsed(const std::vector<std::string>& words) {
    std::vector<std::string> arguments = {"quantara", "in.png", "out.pix"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return *parse_command_line(arguments);
}

TEST(PlanCache, AChangeOfAnyOptionShowsWhatAFreshConversionGives) {
    const Picture upright = test_picture();
    const std::vector<std::string> base = {"40", "18"};
    // Each change on its own, after the base: the ones that change the plan and the ones that
    // only finish the kept picture again.
    const std::vector<std::vector<std::string>> changes = {
        {"41", "18"}, {"40", "19"}, {"40", "18", "-t", "black"}, {"40", "18", "-t", "white"},
        {"40", "18", "-t", "none"}, {"40", "18", "--threshold", "90"}, {"40", "18", "-n"},
        {"40", "18", "--crop", "3,2,50,30"}, {"40", "18", "--gravity", "north"}, {"40", "18", "--gravity", "east"},
        {"40", "18", "--gravity", "attention"}, {"40", "18", "--focus", "0.8,0.2"}, {"40", "18", "--fit"},
        {"40", "18", "--fit", "--border", "5"}, {"40", "18", "--brightness", "130"}, {"40", "18", "--contrast", "70"},
        {"40", "18", "--saturation", "160"}, {"40", "18", "--gamma", "1.7"}, {"40", "18", "-d"},
        {"40", "18", "--dither-mode", "linear"}, {"40", "18", "--dither-mode", "ordered"},
        {"40", "18", "--no-orient"},
    };
    StoredPicture kept(upright);
    for (const auto& change : changes) {
        kept.convert(parsed(base));
        const ConvertOptions options = parsed(change);
        const FinalPicture shown = kept.convert(options);
        const FinalPicture fresh = StoredPicture(upright).convert(options);
        std::string words;
        for (const auto& word : change) words += word + " ";
        EXPECT_EQ(shown.picture.width, fresh.picture.width) << words;
        EXPECT_EQ(shown.picture.height, fresh.picture.height) << words;
        EXPECT_TRUE(shown.picture.pixels == fresh.picture.pixels) << words;
        EXPECT_TRUE(shown.mask == fresh.mask) << words;
        EXPECT_EQ(quantize_final_picture(shown, options), quantize_final_picture(fresh, options)) << words;
    }
}

}  // namespace
}  // namespace quantara
