// The conversion's geometry, for every orientation × explicit crop × trim × placement, against the
// picture turned whole and cut: the window it keeps is the one the whole picture gives, and the
// stored rectangle it reads, turned, holds exactly the pixels it scales.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aspect.hpp"
#include "convert.hpp"
#include "gravity.hpp"
#include "rgba8.hpp"
#include "whole_pictures.hpp"

namespace quantara {
namespace {

using testing::attention_position;
using testing::content_rectangle;
using testing::turn_whole;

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
            const Picture upright = turn_whole(stored, orientation);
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
                            Picture turned = stored;
                            turned.set_orientation(orientation);
                            StoredPicture picture(turned);
                            const auto [framing, position] = picture.place(options);
                            EXPECT_EQ(framing.turn, orientation);
                            const Window window = window_at(framing, position);
                            EXPECT_EQ(window, whole_picture_window(upright, options));
                            // The stored rectangle, turned, is what is scaled of the picture
                            // turned whole: the window, or the area attention placed it in.
                            const Window read = stored_window(framing.source, orientation, stored.width(), stored.height());
                            const Picture part = turn_whole(stored.cut(read), orientation);
                            EXPECT_TRUE(same_pixels(part, upright.cut(framing.source)));
                            const WindowPosition cut = cut_at(framing, position);
                            if (framing.source == window) {
                                EXPECT_EQ(framing.source_w, framing.scaled_w);
                                EXPECT_EQ(framing.source_h, framing.scaled_h);
                                EXPECT_EQ(cut, (WindowPosition{0, 0}));
                            } else {
                                // Attention: the window lies inside the area, and the cut stands
                                // where the window does, at the scale of the area, to a pixel.
                                EXPECT_EQ(placing.gravity, Gravity::Attention);
                                EXPECT_EQ(framing.source, framing.area);
                                const Window area = framing.area;
                                EXPECT_GE(window.x, area.x);
                                EXPECT_GE(window.y, area.y);
                                EXPECT_LE(window.x + window.width, area.x + area.width);
                                EXPECT_LE(window.y + window.height, area.y + area.height);
                                EXPECT_LE(cut.x + framing.scaled_w, framing.source_w);
                                EXPECT_LE(cut.y + framing.scaled_h, framing.source_h);
                                const double across = static_cast<double>(framing.source_w) / area.width;
                                const double down = static_cast<double>(framing.source_h) / area.height;
                                EXPECT_NEAR(cut.x, (window.x - area.x) * across, 1.0);
                                EXPECT_NEAR(cut.y, (window.y - area.y) * down, 1.0);
                                EXPECT_NEAR(framing.source_w, area.width * static_cast<double>(framing.scaled_w) / window.width, 0.5);
                                EXPECT_NEAR(framing.source_h, area.height * static_cast<double>(framing.scaled_h) / window.height, 0.5);
                            }
                            // The scaled size and its place in the target.
                            if (options.fit) {
                                EXPECT_EQ(framing.inner, fit_window(window.width, window.height, target_w,
                                                                    target_h, options.gravity));
                            } else {
                                EXPECT_EQ(framing.inner, (Window{0, 0, target_w, target_h}));
                            }
                            EXPECT_EQ(framing.scaled_w, framing.inner.width);
                            EXPECT_EQ(framing.scaled_h, framing.inner.height);
                            // Converting the upright picture itself keeps the same window, and
                            // the scaled pictures of both are alike.
                            StoredPicture as_upright(upright);
                            const FinalPicture from_upright = as_upright.convert(options);
                            const FinalPicture from_stored = picture.convert(options);
                            EXPECT_EQ(from_upright.window, window);
                            EXPECT_EQ(from_stored.window, window);
                            EXPECT_EQ(from_stored.picture.pixels, from_upright.picture.pixels);
                        }
                    }
                }
            }
        }
    }
}

TEST(ConversionPlan, OnlyTheOptionsThatNeedPixelsMeasureThem) {
    const PictureHeader opaque{100, 50, ORIENT_AS_STORED, false};
    const PictureHeader with_alpha{100, 50, ORIENT_AS_STORED, true};
    struct Case {
        PictureHeader header;
        KeyMode key;
        Gravity gravity;
        bool fit;
        std::uint32_t target_w, target_h;
        bool trims, attention;
    };
    const Case cases[] = {
        {opaque, KeyMode::Alpha, Gravity::Centre, false, 320, 144, false, false},
        {with_alpha, KeyMode::Alpha, Gravity::Centre, false, 320, 144, true, false},
        {opaque, KeyMode::White, Gravity::North, false, 320, 144, true, false},
        {opaque, KeyMode::None, Gravity::Attention, false, 320, 144, false, true},
        // The window is all of the picture: nothing to place.
        {opaque, KeyMode::None, Gravity::Attention, false, 200, 100, false, false},
        {opaque, KeyMode::None, Gravity::Attention, true, 320, 144, false, false},
        {with_alpha, KeyMode::Alpha, Gravity::Attention, false, 320, 144, true, true},
    };
    for (const Case& c : cases) {
        ConvertOptions options;
        options.key_mode = c.key;
        options.gravity = c.gravity;
        options.fit = c.fit;
        options.target_w = c.target_w;
        options.target_h = c.target_h;
        const Geometry geometry = plan_geometry(c.header, options);
        EXPECT_EQ(geometry.trims, c.trims);
        // What the trim would keep: the area the window is placed in.
        const Window area = c.trims ? Window{1, 1, 98, 48} : geometry.region;
        const Framing framing = frame_window(geometry, area, options);
        EXPECT_EQ(!framing.placed.has_value(), c.attention);
        if (c.trims && !c.attention && !c.fit) {
            Window expected = crop_to_aspect(98, 48, c.target_w, c.target_h, c.gravity, {});
            expected.x += 1;
            expected.y += 1;
            EXPECT_EQ(window_at(framing, *framing.placed), expected);
        }
    }
}

}  // namespace
}  // namespace quantara
