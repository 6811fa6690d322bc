// The conversion plan, for every orientation × explicit crop × trim × placement, against the picture
// turned whole and cut: the window the plan keeps is the one the whole picture gives, and the
// stored rectangle it reads, turned, holds exactly the window's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aspect.hpp"
#include "attention.hpp"
#include "convert.hpp"
#include "keying.hpp"
#include "orientation.hpp"
#include "picture_ops.hpp"
#include "placement.hpp"

namespace quantara {
namespace {

// A 47 × 29 stored picture, no two pixels alike: a textured, saturated block at (9, 5), 21 × 13,
// on a black ground that is see-through where the layout has alpha. Upright, the block sits off
// centre for every orientation, so a wrong turn moves the trim and the attention window.
Picture stored_picture(Layout layout) {
    Picture picture = Picture::allocate(47, 29, layout);
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        auto* row = picture.mutable_row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < picture.width(); ++x) {
            const bool inside = x >= 9 && x < 30 && y >= 5 && y < 18;
            std::uint8_t* p = row + std::size_t{x} * layout.channels;
            p[0] = static_cast<std::uint8_t>(inside ? 60 + (x * 37 + y * 11) % 190 : (x + y) % 3);
            p[1] = static_cast<std::uint8_t>(inside ? 20 + (x * 5 + y * 29) % 120 : (x * y) % 4);
            p[2] = static_cast<std::uint8_t>(inside ? 200 - (x * 13 + y * 7) % 150 : x % 5);
            if (layout.has_alpha()) p[3] = static_cast<std::uint8_t>(inside ? 255 : x % 60);
        }
    }
    return picture;
}

bool same_pixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    return to_rgba8(a).pixels == to_rgba8(b).pixels;
}

// The window of the upright picture turned whole: crop, trim and placement worked out on it.
Window whole_picture_window(const Picture& upright, const ConvertOptions& options) {
    const Window region = options.crop.value_or(Window{0, 0, upright.width(), upright.height()});
    const Picture cropped = upright.cut(region.x, region.y, region.width, region.height);
    Window kept{0, 0, cropped.width(), cropped.height()};
    if (options.key_mode != KeyMode::None) kept = content_rectangle(cropped, options.key_mode, options.threshold);
    const Picture trimmed = cropped.cut(kept.x, kept.y, kept.width, kept.height);
    Window window{0, 0, trimmed.width(), trimmed.height()};
    if (!options.fit) {
        window = crop_to_aspect(trimmed.width(), trimmed.height(), options.target_w, options.target_h, options.gravity,
                                options.focus);
        if (options.gravity == Gravity::Attention) {
            const WindowPosition position = attention_position(trimmed, window.width, window.height);
            window.x = position.x;
            window.y = position.y;
        }
    }
    return {region.x + kept.x + window.x, region.y + kept.y + window.y, window.width, window.height};
}

TEST(ConversionPlan, EveryTurnCropTrimAndPlacementKeepsTheWindowOfThePictureTurnedWhole) {
    struct Placing {
        const char* name;
        Gravity gravity;
        FocusPoint focus;
        bool fit;
    };
    const Placing placings[] = {
        {"centre", Gravity::Centre, {}, false},         {"north", Gravity::North, {}, false},
        {"southeast", Gravity::SouthEast, {}, false},   {"west", Gravity::West, {}, false},
        {"focus", Gravity::Focus, {0.2, 0.9}, false},   {"attention", Gravity::Attention, {}, false},
        {"fit", Gravity::SouthWest, {}, true},
    };
    const std::optional<Window> crops[] = {std::nullopt, Window{3, 2, 20, 17}, Window{0, 4, 28, 11}};
    const KeyMode trims[] = {KeyMode::None, KeyMode::Black, KeyMode::Alpha};
    // A wide and a tall target, so that the window moves across and down.
    const std::pair<std::uint32_t, std::uint32_t> targets[] = {{20, 7}, {6, 11}};
    for (const Layout layout : {RGB8, RGBA8}) {
        const Picture stored = stored_picture(layout);
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            const Picture upright = apply_orientation(stored, orientation);
            const PictureHeader header{stored.width(), stored.height(), orientation, layout.has_alpha()};
            for (const auto& crop : crops) {
                for (const KeyMode trim : trims) {
                    for (const Placing& placing : placings) {
                        for (const auto& [target_w, target_h] : targets) {
                            ConvertOptions options;
                            options.crop = crop;
                            options.key_mode = trim;
                            options.gravity = placing.gravity;
                            options.focus = placing.focus;
                            options.fit = placing.fit;
                            options.target_w = target_w;
                            options.target_h = target_h;
                            SCOPED_TRACE("channels " + std::to_string(layout.channels) + ", orientation " +
                                         std::to_string(orientation) + ", crop " + (crop ? "yes" : "no") + ", trim " +
                                         std::to_string(static_cast<int>(trim)) + ", " + placing.name + ", " +
                                         std::to_string(target_w) + "x" + std::to_string(target_h));
                            PictureMeasures measures(stored, orientation);
                            const ConversionPlan plan = plan_conversion(header, options, measures);
                            EXPECT_EQ(plan.turn, orientation);
                            EXPECT_EQ(plan.window, whole_picture_window(upright, options));
                            // The stored rectangle, turned, is the plan's area of the picture
                            // turned whole: the window, or the part attention placed it in.
                            const Picture part = apply_orientation(
                                stored.cut(plan.stored.x, plan.stored.y, plan.stored.width, plan.stored.height),
                                orientation);
                            EXPECT_TRUE(same_pixels(part, upright.cut(plan.area)));
                            if (plan.area == plan.window) {
                                EXPECT_EQ(plan.area_w, plan.scaled_w);
                                EXPECT_EQ(plan.area_h, plan.scaled_h);
                                EXPECT_EQ(plan.cut, (WindowPosition{0, 0}));
                            } else {
                                // Attention: the window lies inside the area, and the cut stands
                                // where the window does, at the scale of the area, to a pixel.
                                EXPECT_EQ(placing.gravity, Gravity::Attention);
                                EXPECT_GE(plan.window.x, plan.area.x);
                                EXPECT_GE(plan.window.y, plan.area.y);
                                EXPECT_LE(plan.window.x + plan.window.width, plan.area.x + plan.area.width);
                                EXPECT_LE(plan.window.y + plan.window.height, plan.area.y + plan.area.height);
                                EXPECT_LE(plan.cut.x + plan.scaled_w, plan.area_w);
                                EXPECT_LE(plan.cut.y + plan.scaled_h, plan.area_h);
                                const double across = static_cast<double>(plan.area_w) / plan.area.width;
                                const double down = static_cast<double>(plan.area_h) / plan.area.height;
                                EXPECT_NEAR(plan.cut.x, (plan.window.x - plan.area.x) * across, 1.0);
                                EXPECT_NEAR(plan.cut.y, (plan.window.y - plan.area.y) * down, 1.0);
                                EXPECT_NEAR(plan.area_w, plan.area.width * static_cast<double>(plan.scaled_w) / plan.window.width, 0.5);
                                EXPECT_NEAR(plan.area_h, plan.area.height * static_cast<double>(plan.scaled_h) / plan.window.height, 0.5);
                            }
                            // The scaled size and its place in the target.
                            if (options.fit) {
                                EXPECT_EQ(plan.inner, fit_window(plan.window.width, plan.window.height, target_w,
                                                                 target_h, options.gravity));
                            } else {
                                EXPECT_EQ(plan.inner, (Window{0, 0, target_w, target_h}));
                            }
                            EXPECT_EQ(plan.scaled_w, plan.inner.width);
                            EXPECT_EQ(plan.scaled_h, plan.inner.height);
                            // Planning the upright picture itself gives the same window, and the
                            // scaled pictures of both plans are alike.
                            PictureMeasures upright_measures(upright, ORIENT_AS_STORED);
                            const ConversionPlan upright_plan =
                                plan_conversion(upright_header(upright), options, upright_measures);
                            EXPECT_EQ(upright_plan.window, plan.window);
                            EXPECT_EQ(scale_for_plan(stored, plan).picture.pixels,
                                      scale_for_plan(upright, upright_plan).picture.pixels);
                        }
                    }
                }
            }
        }
    }
}

TEST(ConversionPlan, OnlyTheOptionsThatNeedPixelsMeasureThem) {
    // Measures that count the questions and answer with something recognisable.
    class CountingMeasures final : public PlanMeasures {
    public:
        Window trimmed(Window area, KeyMode, std::uint8_t) override {
            ++trims;
            return {1, 1, area.width - 2, area.height - 2};
        }
        WindowPosition attention(Window, std::uint32_t, std::uint32_t) override {
            ++attentions;
            return {0, 0};
        }
        int trims = 0;
        int attentions = 0;
    };
    const PictureHeader opaque{100, 50, ORIENT_AS_STORED, false};
    const PictureHeader with_alpha{100, 50, ORIENT_AS_STORED, true};
    struct Case {
        PictureHeader header;
        KeyMode key;
        Gravity gravity;
        bool fit;
        std::uint32_t target_w, target_h;
        int trims, attentions;
    };
    const Case cases[] = {
        {opaque, KeyMode::Alpha, Gravity::Centre, false, 320, 144, 0, 0},
        {with_alpha, KeyMode::Alpha, Gravity::Centre, false, 320, 144, 1, 0},
        {opaque, KeyMode::White, Gravity::North, false, 320, 144, 1, 0},
        {opaque, KeyMode::None, Gravity::Attention, false, 320, 144, 0, 1},
        // The window is all of the picture: nothing to place.
        {opaque, KeyMode::None, Gravity::Attention, false, 200, 100, 0, 0},
        {opaque, KeyMode::None, Gravity::Attention, true, 320, 144, 0, 0},
        {with_alpha, KeyMode::Alpha, Gravity::Attention, false, 320, 144, 1, 1},
    };
    for (const Case& c : cases) {
        ConvertOptions options;
        options.key_mode = c.key;
        options.gravity = c.gravity;
        options.fit = c.fit;
        options.target_w = c.target_w;
        options.target_h = c.target_h;
        CountingMeasures measures;
        const ConversionPlan plan = plan_conversion(c.header, options, measures);
        EXPECT_EQ(measures.trims, c.trims);
        EXPECT_EQ(measures.attentions, c.attentions);
        EXPECT_EQ(plan_measures_pixels(c.header, options), c.trims + c.attentions > 0 || (c.gravity == Gravity::Attention && !c.fit));
        if (c.trims > 0 && c.attentions == 0 && !c.fit) {
            // The trim's answer is the area the window is placed in.
            Window expected = crop_to_aspect(98, 48, c.target_w, c.target_h, c.gravity, {});
            expected.x += 1;
            expected.y += 1;
            EXPECT_EQ(plan.window, expected);
        }
    }
}

}  // namespace
}  // namespace quantara
