// Placement of the crop window by the picture's content.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "aspect.hpp"
#include "attention.hpp"
#include "decoders.hpp"
#include "picture.hpp"
#include "resample.hpp"
#include "whole_pictures.hpp"
#include "process_runner.hpp"

namespace {

using quantara::Layout;
using quantara::Picture;
using quantara::SampleType;
using quantara::WindowPosition;

// The tests that loop over this list must hold for each layout; a longer list needs the array's
// size raised too.
constexpr std::array<Layout, 10> ALL_LAYOUTS{quantara::GREY8,   quantara::GREY_ALPHA8, quantara::RGB8,
                                             quantara::RGBA8,   quantara::GREY16,      quantara::GREY_ALPHA16,
                                             quantara::RGB16,   quantara::RGBA16,      quantara::RGB_F32,
                                             quantara::RGBA_F32};

struct Colour {
    std::uint8_t r, g, b, a;
};

// Writes an 8-bit colour into any layout (grey takes the red value).
void put(Picture& picture, std::uint32_t x, std::uint32_t y, Colour colour) {
    const Layout layout = picture.layout();
    const std::array<std::uint8_t, 4> rgba{colour.r, colour.g, colour.b, colour.a};
    // Grey layouts hold the grey sample first and alpha second, so alpha moves from the fourth
    // place to the second. The two zeros only pad the array to the length of `rgba` and are not
    // copied. A three-channel layout stops before the fourth value and so drops alpha.
    const std::array<std::uint8_t, 4> grey{colour.r, colour.a, 0, 0};
    const std::uint8_t* values = layout.channels <= 2 ? grey.data() : rgba.data();
    const std::size_t first = std::size_t{x} * layout.channels;
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
        switch (layout.type) {
            case SampleType::U8: picture.mutable_row<std::uint8_t>(y)[first + c] = values[c]; break;
            // 257 spreads the 8-bit range over the whole 16-bit range: 0 stays 0, 96 becomes 24672
            // and 255 becomes 65535.
            case SampleType::U16: picture.mutable_row<std::uint16_t>(y)[first + c] = static_cast<std::uint16_t>(values[c] * 257); break;
            case SampleType::F32: picture.mutable_row<float>(y)[first + c] = static_cast<float>(values[c]) / 255.0f; break;
        }
    }
}

constexpr Colour BACKGROUND{96, 112, 128, 255};

Picture plain(std::uint32_t width, std::uint32_t height, Layout layout, Colour colour = BACKGROUND) {
    Picture picture = Picture::allocate(width, height, layout);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) put(picture, x, y, colour);
    }
    return picture;
}

// A subject: a checkerboard of skin tone, saturated red and near black, in 3-pixel squares.
void paint_subject(Picture& picture, std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height,
                   std::uint8_t alpha = 255) {
    // The zero alphas are placeholders that `alpha` replaces for each pixel. An `alpha` of 0 hides
    // the subject while its colours stay stored.
    constexpr std::array<Colour, 3> colours{Colour{224, 172, 140, 0}, Colour{220, 30, 40, 0}, Colour{20, 16, 12, 0}};
    for (std::uint32_t y = top; y < top + height; ++y) {
        for (std::uint32_t x = left; x < left + width; ++x) {
            // Adding the square's column and row numbers shifts the colours by one from each row
            // of squares to the next, so squares that share a side differ. Pixel (4, 7) is in
            // square (1, 2), and 3 % 3 = 0 gives skin tone. Squares are counted from the picture's
            // corner, so a subject with left = 250 starts inside the square of columns 249 to 251.
            Colour colour = colours[(x / 3 + y / 3) % 3];
            colour.a = alpha;
            put(picture, x, y, colour);
        }
    }
}

// One row of the subject table. The subject must fit into the window, and both must fit into the
// picture.
struct SubjectCase {
    std::string name;
    std::uint32_t width, height;            // the picture
    std::uint32_t window_w, window_h;
    std::uint32_t left, top, size_w, size_h;  // the subject
};

void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.name; }

class Subject : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(Subject, WindowHoldsTheSubjectThatTheCentredWindowCuts) {
    const SubjectCase& c = GetParam();
    Picture picture = plain(c.width, c.height, quantara::RGB8);
    paint_subject(picture, c.left, c.top, c.size_w, c.size_h);
    const WindowPosition position = quantara::testing::attention_position(picture, c.window_w, c.window_h);
    ASSERT_LE(position.x + c.window_w, c.width);
    ASSERT_LE(position.y + c.window_h, c.height);
    // The window holds the subject if it starts no later and ends no earlier on both axes. The
    // ends compared here are exclusive for both, so equal ends still count as held.
    EXPECT_LE(position.x, c.left);
    EXPECT_LE(position.y, c.top);
    EXPECT_GE(position.x + c.window_w, c.left + c.size_w);
    EXPECT_GE(position.y + c.window_h, c.top + c.size_h);
    // The case is worth having only if the centred window would cut the subject.
    const std::uint32_t centre_x = (c.width - c.window_w) / 2;
    // One cut side is enough. For "top", y = (400 - 270) / 2 = 65 is below the subject's first
    // row, 10. For "right", x = 116 and the window ends at 116 + 667 = 783, short of the subject's
    // end at 896.
    const std::uint32_t centre_y = (c.height - c.window_h) / 2;
    EXPECT_TRUE(centre_x > c.left || centre_x + c.window_w < c.left + c.size_w || centre_y > c.top ||
                centre_y + c.window_h < c.top + c.size_h);
}

// No name generator is given, so the tests are numbered from 0 and PrintTo supplies the readable
// name. In "both_axes" the window can move both ways; in the other rows one of its sides equals
// the picture's.
INSTANTIATE_TEST_SUITE_P(
    Attention, Subject,
    ::testing::Values(SubjectCase{"top", 600, 400, 600, 270, 250, 10, 90, 60},
                      SubjectCase{"bottom", 600, 400, 600, 270, 100, 320, 90, 70},
                      SubjectCase{"left", 900, 300, 667, 300, 5, 100, 80, 80},
                      SubjectCase{"right", 900, 300, 667, 300, 800, 20, 96, 60},
                      SubjectCase{"top_of_a_large_picture", 3000, 2000, 3000, 1350, 1400, 30, 240, 180},
                      SubjectCase{"right_of_a_large_picture", 4000, 1000, 2222, 1000, 3700, 400, 250, 200},
                      SubjectCase{"both_axes", 400, 400, 200, 200, 360, 5, 30, 30},
                      SubjectCase{"small_picture", 40, 30, 40, 18, 10, 0, 9, 6}));

struct WindowCase {
    std::uint32_t width, height, window_w, window_h;
};

constexpr std::array<WindowCase, 8> WINDOWS{WindowCase{640, 480, 640, 288}, WindowCase{1000, 200, 444, 200},
                                            WindowCase{101, 45, 100, 45},  WindowCase{320, 147, 320, 144},
                                            WindowCase{5, 10, 5, 3},       WindowCase{1, 1000, 1, 0},
                                            WindowCase{7, 9, 2, 3},        WindowCase{2000, 1999, 1999, 1}};

TEST(Attention, PlainPictureKeepsTheCentredWindowInEveryLayout) {
    for (const Layout layout : ALL_LAYOUTS) {
        for (const WindowCase& c : WINDOWS) {
            const Picture picture = plain(c.width, c.height, layout, Colour{200, 60, 90, 255});
            // What is left over is halved and rounded down: 101 - 100 = 1 gives x = 0, 7 - 2 = 5
            // gives x = 2, and the window without rows in the 1 × 1000 picture stands at y = 500.
            const WindowPosition expected{(c.width - c.window_w) / 2, (c.height - c.window_h) / 2};
            EXPECT_EQ(quantara::testing::attention_position(picture, c.window_w, c.window_h), expected)
                << int{layout.channels} << " channels, " << c.width << "x" << c.height << " window " << c.window_w
                << "x" << c.window_h;
        }
    }
}

TEST(Attention, WholePictureWindowStandsAtTheOrigin) {
    Picture picture = plain(300, 200, quantara::RGBA8);
    // The subject lies far from the origin, to show that it has no pull when the window has only
    // one place to stand.
    paint_subject(picture, 250, 150, 40, 40);
    EXPECT_EQ(quantara::testing::attention_position(picture, 300, 200), (WindowPosition{0, 0}));
    // A window side larger than the picture's is taken as the picture's.
    EXPECT_EQ(quantara::testing::attention_position(picture, 301, 5000), (WindowPosition{0, 0}));
    EXPECT_EQ(quantara::testing::attention_position(Picture{}, 10, 10), (WindowPosition{0, 0}));
}

TEST(Attention, TinyPicturesInEveryLayoutGiveAWindowInside) {
    constexpr std::array<WindowCase, 8> tiny{WindowCase{1, 1, 1, 1},   WindowCase{1, 7, 1, 2},  WindowCase{7, 1, 3, 1},
                                             WindowCase{1, 300, 1, 5}, WindowCase{300, 1, 9, 1}, WindowCase{2, 3, 1, 1},
                                             WindowCase{3, 2, 0, 0},   WindowCase{1, 2, 1, 1}};
    for (const Layout layout : ALL_LAYOUTS) {
        for (const WindowCase& c : tiny) {
            Picture picture = plain(c.width, c.height, layout);
            // Something to look at: a dark, a skin-coloured and a transparent pixel.
            put(picture, c.width - 1, c.height - 1, Colour{10, 10, 10, 255});
            // The three pixels may fall together: in a 1 × 1 picture each lands on (0, 0) and only
            // the last one stays. In layouts without alpha `put` drops its 0, so that pixel is
            // then a visible red, or a light grey.
            put(picture, 0, c.height / 2, Colour{224, 172, 140, 255});
            put(picture, c.width / 2, 0, Colour{250, 0, 0, 0});
            const WindowPosition position = quantara::testing::attention_position(picture, c.window_w, c.window_h);
            // Only the bounds are checked, not the place chosen; the 0 × 0 window has to stand
            // inside as well.
            EXPECT_LE(position.x + c.window_w, c.width);
            EXPECT_LE(position.y + c.window_h, c.height);
        }
    }
}

TEST(Attention, ColoursUnderFullTransparencyCountNothing) {
    // A see-through block at the top, plain in one picture and with a subject's colours in the
    // other, and a visible subject at the bottom.
    Picture plain_hole = plain(600, 400, quantara::RGBA8);
    // The block covers columns 200 to 319 and rows 5 to 84, the same 120 × 80 pixels that the
    // other picture fills with hidden colours. The two pictures thus differ only in samples under
    // alpha 0.
    for (std::uint32_t y = 5; y < 85; ++y) {
        for (std::uint32_t x = 200; x < 320; ++x) put(plain_hole, x, y, Colour{0, 0, 0, 0});
    }
    paint_subject(plain_hole, 300, 330, 80, 60);
    Picture busy_hole = plain(600, 400, quantara::RGBA8);
    paint_subject(busy_hole, 200, 5, 120, 80, 0);
    paint_subject(busy_hole, 300, 330, 80, 60);

    const WindowPosition position = quantara::testing::attention_position(busy_hole, 600, 270);
    // The visible subject ends at row 330 + 60 = 390. A window of 270 rows cannot hold both it and
    // the block that starts at row 5, so a pull from the hidden colours would show here.
    EXPECT_GE(position.y + 270, 390u);
    EXPECT_EQ(quantara::testing::attention_position(plain_hole, 600, 270), position);
}

TEST(Attention, SameResultForACutAsForItsCopyAndOnEveryCall) {
    Picture picture = plain(900, 500, quantara::RGB16);
    paint_subject(picture, 700, 100, 150, 150);
    // The cut starts at column 100, so it keeps just the last ten columns of this patch, 100 to
    // 109.
    paint_subject(picture, 50, 420, 60, 60);
    // A cut shares its rows with the picture, so its rows are not packed.
    const Picture cut = picture.cut(100, 20, 780, 470);
    const WindowPosition first = quantara::testing::attention_position(cut, 780, 351);
    EXPECT_EQ(quantara::testing::attention_position(cut, 780, 351), first);
    // The copy has the same pixels without the picture around them, so reading beyond the cut's
    // edges or stepping by the wrong row distance would give a different position here.
    EXPECT_EQ(quantara::testing::attention_position(quantara::testing::copy_of(cut), 780, 351), first);
}

// Photographs of people (tests/data/faces, see the README there), each face's box marked by eye,
// for the wide target 320 × 144 whose centred window cuts every one of them.
struct FaceBox {
    std::uint32_t left, top, right, bottom;  // inclusive
};

struct PortraitCase {
    std::string file;
    std::vector<FaceBox> faces;
};

void PrintTo(const PortraitCase& c, std::ostream* os) { *os << c.file; }

class Portrait : public ::testing::TestWithParam<PortraitCase> {};

TEST_P(Portrait, WindowHoldsEveryFace) {
    const PortraitCase& c = GetParam();
    const std::vector<std::uint8_t> bytes =
        tolvane::testing::read_file(std::filesystem::path(QUANTARA_TEST_DATA) / "faces" / c.file);
    const Picture picture = quantara::decode_jpeg(bytes);
    const quantara::Window window = quantara::crop_to_aspect(picture.width(), picture.height(), 320, 144);
    // If the crop took nothing away, the window could not move and the case would prove nothing.
    ASSERT_TRUE(window.width < picture.width() || window.height < picture.height());
    // The centred window cuts a face: the case is worth having.
    const auto holds = [&](std::uint32_t x, std::uint32_t y, const FaceBox& face) {
        // `right` and `bottom` are inclusive, hence the strict comparison: a face that reaches
        // column 172 needs a window whose exclusive end is at least 173.
        return x <= face.left && y <= face.top && x + window.width > face.right && y + window.height > face.bottom;
    };
    bool cut = false;
    for (const FaceBox& face : c.faces) cut = cut || !holds(window.x, window.y, face);
    EXPECT_TRUE(cut);

    const WindowPosition position = quantara::testing::attention_position(picture, window.width, window.height);
    for (const FaceBox& face : c.faces) {
        EXPECT_TRUE(holds(position.x, position.y, face)) << "window at " << position.x << "," << position.y;
    }
    // Measured on the picture at half its size, the position scaled back holds the faces too.
    const Picture half = quantara::testing::resample(picture, picture.width() / 2, picture.height() / 2,
                                            quantara::ResampleFilter::Lanczos3);
    // The window's sides are halved and rounded down, and the position found is doubled before it
    // is compared with the full-size window: a reduced x of 20 stands for 40. Doubling reaches
    // only even pixels, and the faces have to be held all the same.
    const WindowPosition reduced = quantara::testing::attention_position(half, window.width / 2, window.height / 2);
    for (const FaceBox& face : c.faces) {
        EXPECT_TRUE(holds(reduced.x * 2, reduced.y * 2, face)) << "window at " << reduced.x * 2 << "," << reduced.y * 2;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Attention, Portrait,
    ::testing::Values(PortraitCase{"astronaut-whole.jpg", {{109, 45, 172, 108}}},
                      PortraitCase{"astronaut-top.jpg", {{109, 45, 172, 108}}},
                      PortraitCase{"astronaut-narrow.jpg", {{47, 45, 110, 108}}},
                      PortraitCase{"astronaut-left.jpg", {{109, 45, 172, 108}}},
                      PortraitCase{"astronaut-lower.jpg", {{109, 26, 172, 89}}},
                      PortraitCase{"hopper-whole.jpg", {{103, 84, 225, 197}}},
                      PortraitCase{"hopper-top.jpg", {{103, 84, 225, 197}}},
                      PortraitCase{"hopper-lower.jpg", {{103, 59, 225, 172}}}),
    [](const ::testing::TestParamInfo<PortraitCase>& param_info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the extension
        // goes and hyphens are replaced: "astronaut-whole.jpg" becomes "astronaut_whole". Two
        // files that differ only in their extension would get the same name, which GoogleTest
        // refuses.
        std::string name = param_info.param.file.substr(0, param_info.param.file.find('.'));
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

// The pictures of the quality benchmark, most without a subject that stands apart: a landscape, a
// sky, a pattern. On those the window stays within a tenth of the picture's side of the centred
// one; on the others it may go to the subject.
TEST(Attention, WindowStaysNearTheCentreOnPicturesWithoutASubject) {
    struct Case {
        std::string file;
        bool subject_elsewhere;
    };
    const std::vector<Case> cases{
        {"animal-cat.jpg", false},
        {"dark-hubble-deep-field.jpg", false},
        {"dark-lake.jpg", false},
        {"dark-rocket-launch.jpg", true},  // the rocket's foot and the lights at the bottom
        {"flat-painting-colors.jpg", false},
        {"gradient-fluent-color.jpg", false},
        {"grey-architecture.jpg", false},
        {"landscape-evening-glow.jpg", false},
        {"landscape-forest-path.jpg", true},  // the path, at the bottom
        {"lineart-flying-konqui.png", false},
        {"painting-autumn.jpg", false},
        {"portrait-astronaut.jpg", false},
        {"saturated-cups.jpg", true},  // the red cups, the most saturated colour, at the top
        {"saturated-yellow-flower.jpg", false},
        {"sky-summer-night.jpg", false},
        {"still-life-coffee.jpg", false}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes =
            tolvane::testing::read_file(std::filesystem::path(QUANTARA_QUALITY_PICTURES) / c.file);
        // The suffix picks the decoder, and whatever does not end in ".png" goes to the JPEG one,
        // so a file of another format needs its own branch.
        const Picture picture = c.file.ends_with(".png") ? quantara::decode_png(bytes) : quantara::decode_jpeg(bytes);
        const quantara::Window window = quantara::crop_to_aspect(picture.width(), picture.height(), 320, 144);
        const WindowPosition position = quantara::testing::attention_position(picture, window.width, window.height);
        // The positions are unsigned, so the smaller is taken from the larger; a plain difference
        // would wrap when the window moves left of the centred one.
        const std::uint32_t dx = position.x > window.x ? position.x - window.x : window.x - position.x;
        const std::uint32_t dy = position.y > window.y ? position.y - window.y : window.y - position.y;
        // Skipped only after decoding and placing, so these pictures still have to get through
        // both without an exception.
        if (c.subject_elsewhere) continue;
        // Multiplying avoids a rounded division: in a picture 645 pixels wide a shift of 64 gives
        // 640 and passes, while 65 gives 650 and fails.
        EXPECT_LE(dx * 10, picture.width()) << c.file;
        EXPECT_LE(dy * 10, picture.height()) << c.file;
    }
}

}  // namespace
