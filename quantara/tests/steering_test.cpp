// What the conversion keeps and where: the explicit crop, the gravity and focus of the aspect crop,
// fitting inside the target with a border, and the strict reading of these options.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quantara/command_line.hpp"
#include "aspect.hpp"
#include "convert.hpp"
#include "failure.hpp"
#include "jpeg_fixture.hpp"
#include "load_picture.hpp"
#include "palette.hpp"
#include "gravity.hpp"
#include "png_fixture.hpp"
#include "orientation_files.hpp"
#include "process_runner.hpp"
#include "whole_pictures.hpp"

namespace quantara {
namespace {

using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// Takes just the options under test and puts a program name and two positional paths in front, so
// a test can name the options alone. An empty result is turned into an exception before the
// dereference. A UsageError from parse_command_line passes through untouched, which
// MalformedValuesAreOneLineErrors relies on.
ConvertOptions parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"quantara", "in.png", "out.pix"});
    const auto options = parse_command_line(arguments);
    if (!options) throw std::runtime_error("no options");
    return *options;
}

// Checks the accepted spellings by comparing parsed fields. The doubles are compared exactly, so a
// decimal such as 2.2 has to come out as the same double the compiler makes from the literal,
// without a rounding step through a narrower type.
TEST(SteeringOptions, ValuesAreRead) {
    EXPECT_FALSE(parse({"--no-orient"}).orient);
    EXPECT_TRUE(parse({}).orient);
    EXPECT_EQ(parse({"--crop", "1,2,30,40"}).crop, (Window{1, 2, 30, 40}));
    EXPECT_EQ(parse({"--crop", "0,0,1,1"}).crop, (Window{0, 0, 1, 1}));
    EXPECT_EQ(parse({"--gravity", "north"}).gravity, Gravity::North);
    // Names are matched without regard to case, and the American spelling is taken for the same
    // value as "centre", so "Center" tests both rules at once.
    EXPECT_EQ(parse({"--gravity", "Center"}).gravity, Gravity::Centre);
    EXPECT_EQ(parse({"--gravity", "SOUTHEAST"}).gravity, Gravity::SouthEast);
    EXPECT_EQ(parse({"--gravity", "attention"}).gravity, Gravity::Attention);
    // --focus sets two fields: the point itself, and the gravity, which becomes Focus. That shared
    // gravity field is why a later --gravity can override it. Both ends of the range count as
    // valid, as the 1 here shows.
    const ConvertOptions focused = parse({"--focus", "0.25,1"});
    EXPECT_EQ(focused.gravity, Gravity::Focus);
    EXPECT_EQ(focused.focus, (FocusPoint{0.25, 1.0}));
    // The last of --gravity and --focus wins.
    EXPECT_EQ(parse({"--focus", ".5,.5", "--gravity", "west"}).gravity, Gravity::West);
    EXPECT_TRUE(parse({"--fit"}).fit);
    EXPECT_EQ(parse({"--border", "15"}).border, 15);
    const ConvertOptions toned =
        parse({"--brightness", "120", "--contrast", "0", "--saturation", "85.5", "--gamma", "2.2"});
    EXPECT_EQ(toned.tone.brightness, 120.0);
    EXPECT_EQ(toned.tone.contrast, 0.0);
    EXPECT_EQ(toned.tone.saturation, 85.5);
    EXPECT_EQ(toned.tone.gamma, 2.2);
    // The options may stand anywhere, and the positional arguments keep their places.
    const auto mixed = parse_command_line({"quantara", "--fit", "a.png", "--border", "3", "b.pix", "64", "--gravity",
                                           "east", "32"});
    // An assertion, not an expectation: the lines below dereference the optional, so the test has
    // to stop here if parsing gave nothing.
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->input_path, "a.png");
    EXPECT_EQ(mixed->output_path, "b.pix");
    // The width and height are the third and fourth positional arguments. Here "--gravity east"
    // stands between 64 and 32, so an option's value must be consumed with its option and not
    // counted as a position.
    EXPECT_EQ(mixed->target_w, 64u);
    EXPECT_EQ(mixed->target_h, 32u);
    EXPECT_EQ(mixed->border, 3);
    EXPECT_EQ(mixed->gravity, Gravity::East);
}

// Compares the full text of each error, not just its presence. The message quotes the offending
// value exactly as typed and then says what would be accepted, so a change of wording or range in
// the parser has to be matched here.
TEST(SteeringOptions, MalformedValuesAreOneLineErrors) {
    // These three tails are shared by several cases below; they are the part of the message that
    // follows "give".
    const std::string percent = "a percentage from 0 to 1000 (100 leaves it unchanged)";
    const std::string crop = "X,Y,W,H in whole pixels of the upright picture, W and H at least 1, such as 0,0,640,288";
    const std::string focus = "X,Y as fractions of the width and height from 0 to 1, such as 0.5,0.3";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each row breaks one rule. For --crop: 4294967296 is 2^32, one more than a 32-bit field
    // holds, and "+1" fails although its value would fit. For --focus, "1e-1" is 0.1 and in range,
    // yet the exponent form is refused. "--contrast -5" shows that a value starting with a dash is
    // still taken as the value and judged by its range, not read as another option.
    const std::vector<Case> cases = {
        {{"--gravity", "middle"},
         "Invalid --gravity \"middle\": give centre, north, south, east, west, northwest, northeast, southwest, "
         "southeast or attention"},
        {{"--gravity"},
         "Option '--gravity' needs a value: centre, north, south, east, west, northwest, northeast, southwest, "
         "southeast or attention"},
        {{"--crop", "1,2,3"}, "Invalid --crop \"1,2,3\": give " + crop},
        {{"--crop", "1,2,3,4,5"}, "Invalid --crop \"1,2,3,4,5\": give " + crop},
        {{"--crop", "0,0,0,5"}, "Invalid --crop \"0,0,0,5\": give " + crop},
        {{"--crop", "-1,0,5,5"}, "Invalid --crop \"-1,0,5,5\": give " + crop},
        {{"--crop", "0,,5,5"}, "Invalid --crop \"0,,5,5\": give " + crop},
        {{"--crop", "0,0,5,4294967296"}, "Invalid --crop \"0,0,5,4294967296\": give " + crop},
        {{"--crop", "+1,0,5,5"}, "Invalid --crop \"+1,0,5,5\": give " + crop},
        {{"--focus", "0.5"}, "Invalid --focus \"0.5\": give " + focus},
        {{"--focus", "1.01,0"}, "Invalid --focus \"1.01,0\": give " + focus},
        {{"--focus", "0.5,-0.1"}, "Invalid --focus \"0.5,-0.1\": give " + focus},
        {{"--focus", "1e-1,0"}, "Invalid --focus \"1e-1,0\": give " + focus},
        {{"--border", "16"}, "Invalid --border \"16\": give a palette index from 0 to 15"},
        {{"--border", ""}, "Invalid --border \"\": give a palette index from 0 to 15"},
        {{"--brightness", "1000.5"}, "Invalid --brightness \"1000.5\": give " + percent},
        {{"--contrast", "-5"}, "Invalid --contrast \"-5\": give " + percent},
        {{"--saturation", "5."}, "Invalid --saturation \"5.\": give " + percent},
        {{"--saturation", "nan"}, "Invalid --saturation \"nan\": give " + percent},
        {{"--gamma", "0"}, "Invalid --gamma \"0\": give a number above 0, at most 10 (1 leaves it unchanged)"},
        {{"--gamma", "10.01"}, "Invalid --gamma \"10.01\": give a number above 0, at most 10 (1 leaves it unchanged)"},
        {{"--gamma", "0x1"}, "Invalid --gamma \"0x1\": give a number above 0, at most 10 (1 leaves it unchanged)"},
    };
    // A case that is wrongly accepted is recorded by ADD_FAILURE, which does not end the test, so
    // the remaining rows still run. The trace names the expected message, which tells the rows
    // apart in a report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parse(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
            // A bad value is answered by its one line alone; the error must not ask for the usage
            // text to be printed as well.
            EXPECT_FALSE(error.shows_usage());
        }
    }
}

// The grammar is plain digits with at most one point. Digits before the point may be missing and
// leading zeros are ignored, but a point must be followed by a digit. Signs, exponents, commas,
// spaces and words are refused. An empty optional never equals a number, so the first three checks
// also prove that the text was accepted.
TEST(SteeringOptions, DecimalNumbers) {
    EXPECT_EQ(parse_decimal("0"), 0.0);
    EXPECT_EQ(parse_decimal("007.50"), 7.5);
    EXPECT_EQ(parse_decimal(".25"), 0.25);
    for (const char* bad : {"", ".", "1.", "+1", "-1", "1e3", "1,5", " 1", "inf", "1.2.3"}) {
        EXPECT_FALSE(parse_decimal(bad)) << bad;
    }
}

// Pins how the aspect crop is sized and then placed. One axis is kept whole and the other is cut
// to the target's ratio, so only the part of a gravity that acts on the cut axis matters: for 640
// x 480, NorthWest gives the same window as North, and East the same as Centre.
TEST(Placement, GravityPlacesTheAspectWindow) {
    struct Case {
        std::uint32_t cw, ch;
        Gravity gravity;
        FocusPoint focus;
        Window expected;
    };
    // For 640 x 480 the height kept is 640 * 144 / 320 = 288, leaving 192 spare rows: North starts
    // at 0, Centre at 96, South at 192. A focus is centred and then clamped: 0.6 * 480 - 144 = 144
    // fits, while 1.0 gives 336 and is held at 192. Across, 0.3 * 1000 - 222 = 78. For 1 x 1000
    // the height works out at 0.45 and becomes 0, so South starts at row 1000 with no rows.
    const std::vector<Case> cases = {
        // 640 x 480 keeps 640 x 288 at the target's 320 : 144.
        {640, 480, Gravity::Centre, {}, {0, 96, 640, 288}},
        {640, 480, Gravity::North, {}, {0, 0, 640, 288}},
        {640, 480, Gravity::South, {}, {0, 192, 640, 288}},
        {640, 480, Gravity::NorthWest, {}, {0, 0, 640, 288}},
        {640, 480, Gravity::SouthEast, {}, {0, 192, 640, 288}},
        {640, 480, Gravity::East, {}, {0, 96, 640, 288}},
        {640, 480, Gravity::Focus, {0.5, 0.0}, {0, 0, 640, 288}},
        {640, 480, Gravity::Focus, {0.5, 0.5}, {0, 96, 640, 288}},
        {640, 480, Gravity::Focus, {0.0, 0.6}, {0, 144, 640, 288}},
        {640, 480, Gravity::Focus, {1.0, 1.0}, {0, 192, 640, 288}},
        // 1000 x 200 keeps 444 x 200; the odd column of the centre goes from the right.
        {1000, 200, Gravity::Centre, {}, {278, 0, 444, 200}},
        {1000, 200, Gravity::West, {}, {0, 0, 444, 200}},
        {1000, 200, Gravity::East, {}, {556, 0, 444, 200}},
        {1000, 200, Gravity::NorthEast, {}, {556, 0, 444, 200}},
        {1000, 200, Gravity::South, {}, {278, 0, 444, 200}},
        {1000, 200, Gravity::Focus, {0.3, 0.9}, {78, 0, 444, 200}},
        {1000, 200, Gravity::Focus, {0.9, 0.5}, {556, 0, 444, 200}},
        // The target's ratio: nothing to place.
        {640, 288, Gravity::SouthEast, {}, {0, 0, 640, 288}},
        {640, 288, Gravity::Focus, {1.0, 1.0}, {0, 0, 640, 288}},
        // No pixels, and a window without rows.
        {0, 0, Gravity::South, {}, {0, 0, 0, 0}},
        {1, 1000, Gravity::South, {}, {0, 1000, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cw) + "x" + std::to_string(c.ch) + " gravity " +
                     std::to_string(static_cast<int>(c.gravity)));
        // The target is the same 320 x 144 for every row of the table. The focus is passed
        // whatever the gravity is, and rows with another gravity leave it at its default.
        EXPECT_EQ(crop_to_aspect(c.cw, c.ch, 320, 144, c.gravity, c.focus), c.expected);
    }
}

// Fitting is the reverse of the aspect crop: the picture is scaled until it touches the target on
// one axis, and the gravity shares out the spare room on the other. The windows expected here are
// in target pixels, not source pixels.
TEST(Placement, FitKeepsTheWholePictureInsideTheTarget) {
    struct Case {
        std::uint32_t cw, ch, tw, th;
        Gravity gravity;
        Window expected;
    };
    // 640 x 480 is bound by the height: 640 * 144 / 480 = 192 wide, 128 columns spare, 64 on the
    // left when centred. Small pictures are enlarged too: 10 x 10 becomes 144 x 144. The sliver
    // would be 0.00144 wide, is raised to 1, and half of the 319 spare columns rounds down to 159.
    // An empty picture or target gives an empty window at the origin. Focus and Attention centre
    // the picture, as nothing is cut away.
    const std::vector<Case> cases = {
        {640, 480, 320, 144, Gravity::Centre, {64, 0, 192, 144}},
        {640, 480, 320, 144, Gravity::West, {0, 0, 192, 144}},
        {640, 480, 320, 144, Gravity::SouthEast, {128, 0, 192, 144}},
        {640, 480, 320, 144, Gravity::Attention, {64, 0, 192, 144}},
        {640, 480, 320, 144, Gravity::Focus, {64, 0, 192, 144}},
        {1000, 100, 320, 144, Gravity::Centre, {0, 56, 320, 32}},
        {1000, 100, 320, 144, Gravity::North, {0, 0, 320, 32}},
        {1000, 100, 320, 144, Gravity::South, {0, 112, 320, 32}},
        {640, 288, 320, 144, Gravity::South, {0, 0, 320, 144}},
        {10, 10, 320, 144, Gravity::Centre, {88, 0, 144, 144}},
        // A sliver keeps at least one pixel.
        {1, 100000, 320, 144, Gravity::Centre, {159, 0, 1, 144}},
        {0, 10, 320, 144, Gravity::Centre, {0, 0, 0, 0}},
        {10, 10, 0, 144, Gravity::Centre, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cw) + "x" + std::to_string(c.ch));
        EXPECT_EQ(fit_window(c.cw, c.ch, c.tw, c.th, c.gravity), c.expected);
    }
}

// A 64 x 64 grey picture with a red 16 x 8 block at (4, 4): the subject sits near the top left.
Bytes off_centre_png() {
    // Rows run from the top, three bytes to a pixel with no padding between rows, as an 8-bit
    // truecolour image expects. The block covers columns 4 to 19 and rows 4 to 11.
    Bytes rows;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const bool subject = x >= 4 && x < 20 && y >= 4 && y < 12;
            rows.insert(rows.end(), {static_cast<std::uint8_t>(subject ? 255 : 96), static_cast<std::uint8_t>(subject ? 0 : 96),
                                     static_cast<std::uint8_t>(subject ? 0 : 96)});
        }
    }
    return testing::encode_png({64, 64, SPNG_COLOR_TYPE_TRUECOLOR, 8, rows, {}, std::nullopt});
}

// How many pixels of the final picture are the palette's red.
std::size_t red_pixels(const IndexBuffer& indices) {
    std::size_t count = 0;
    for (const std::uint8_t index : indices) count += index == 6 ? 1 : 0;
    return count;
}

// Runs the same options through both read modes and checks the result in two ways: by the window
// reported, and by whether red survives in the quantized picture. The second check catches a
// window that is reported correctly but not the one really sampled.
TEST(SteeredConversion, TheWindowKeepsWhatTheOptionsAskFor) {
    const ScratchDir dir;
    const std::string path = (dir / "in.png").string();
    write_file(path, off_centre_png());
    struct Case {
        std::vector<std::string> arguments;
        Window window;  // in the upright picture
        bool keeps_subject;
    };
    // The target 64 x 16 keeps a 64 x 16 band; the subject lies in rows 4 to 11.
    const std::vector<Case> cases = {
        {{}, {0, 24, 64, 16}, false},
        {{"--gravity", "north"}, {0, 0, 64, 16}, true},
        {{"--gravity", "south"}, {0, 48, 64, 16}, false},
        {{"--focus", "0.2,0.125"}, {0, 0, 64, 16}, true},
        {{"--focus", "0.5,0.5"}, {0, 24, 64, 16}, false},
        // The explicit crop comes first; the aspect crop then works inside it.
        {{"--crop", "0,0,32,32"}, {0, 12, 32, 8}, false},
        {{"--crop", "0,0,32,32", "--gravity", "north"}, {0, 0, 32, 8}, true},
        {{"--crop", "2,4,32,8"}, {2, 4, 32, 8}, true},
        // Fitting keeps everything, subject included.
        {{"--fit"}, {0, 0, 64, 64}, true},
        {{"--crop", "4,4,16,8", "--fit"}, {4, 4, 16, 8}, true},
    };
    for (const Case& c : cases) {
        // "-t none" keeps trimming out of the picture, so the windows depend only on the crop and
        // the placement.
        std::vector<std::string> arguments = {"quantara", path, "out.pix", "64", "16", "-t", "none"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ConvertOptions options = *parse_command_line(arguments);
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        for (const ReadMode mode : {ReadMode::Rows, ReadMode::Whole}) {
            const FinalPicture final_picture = prepare_final_picture(options, mode);
            EXPECT_EQ(final_picture.window, c.window);
            // The final picture has the target's size whatever the window is. With --fit the 64 x
            // 64 window fills only part of it and the border makes up the rest.
            EXPECT_EQ(final_picture.width, 64u);
            EXPECT_EQ(final_picture.height, 16u);
            // Only the presence of red is checked, because the number of red pixels changes with
            // the scale of each case.
            EXPECT_EQ(red_pixels(quantize_final_picture(final_picture, options)) > 0, c.keeps_subject);
        }
    }
}

// Fixes the order of the three cuts: the explicit crop first, then the trim of the keyed colour
// inside it, then the aspect crop of what is left. A different order would give other numbers in
// the second check.
TEST(SteeredConversion, TheExplicitCropComesBeforeTheTrim) {
    // Black keying trims the black frame inside the crop: the window is the grey square's part.
    Bytes rows;
    for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            // A grey square over columns and rows 10 to 29, with a black frame 10 pixels wide on
            // every side.
            const std::uint8_t v = x >= 10 && x < 30 && y >= 10 && y < 30 ? 200 : 0;
            rows.insert(rows.end(), {v, v, v});
        }
    }
    const ScratchDir dir;
    const std::string path = (dir / "in.png").string();
    write_file(path, testing::encode_png({40, 40, SPNG_COLOR_TYPE_TRUECOLOR, 8, rows, {}, std::nullopt}));
    // The target is square, so the first window, 20 pixels of square plus 2 of margin, needs no
    // aspect crop and shows the trim alone.
    ConvertOptions options = *parse_command_line({"quantara", path, "o.pix", "8", "8", "-t", "black"});
    // Without a crop: the square plus a margin of 1 on each side.
    EXPECT_EQ(prepare_final_picture(options).window, (Window{9, 9, 22, 22}));
    // The crop's left part holds the square's columns 10 to 19: trimmed to those plus the margin
    // (9 to 19, 9 to 30), then the middle 11 x 11 of that.
    options.crop = Window{0, 0, 20, 40};
    // The trim leaves 11 columns and 22 rows. There is no margin on the right, because column 20
    // lies outside the crop. The aspect crop then keeps 11 rows; of the 11 spare ones 5 go from
    // the top, so the window starts at 9 + 5 = 14.
    EXPECT_EQ(prepare_final_picture(options).window, (Window{9, 14, 11, 11}));
}

// The command line can check only the form of a crop; whether it fits is known once the picture's
// size is. Both read modes must refuse it with the same status and text.
TEST(SteeredConversion, ACropOutsideThePictureIsAUsageError) {
    const ScratchDir dir;
    const std::string path = (dir / "in.png").string();
    write_file(path, off_centre_png());
    // The first crop is one column too wide, the second starts just past the last column, and the
    // third ends at row 65 of 64. The last has x = 2^32 - 1: x + width wraps to 0 in 32 bits, so a
    // plain 32-bit sum would make it look as if it fitted.
    for (const Window crop : {Window{0, 0, 65, 1}, Window{64, 0, 1, 1}, Window{10, 60, 5, 5},
                              Window{4294967295u, 0, 1, 1}}) {
        ConvertOptions options = *parse_command_line({"quantara", path, "o.pix"});
        options.crop = crop;
        for (const ReadMode mode : {ReadMode::Rows, ReadMode::Whole}) {
            try {
                prepare_final_picture(options, mode);
                ADD_FAILURE() << "accepted";
            } catch (const tolvane::Failure& failure) {
                EXPECT_EQ(failure.status(), 1);
                EXPECT_EQ(std::string(failure.what()),
                          "Invalid --crop " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                              std::to_string(crop.width) + "," + std::to_string(crop.height) +
                              ": it must lie inside the upright picture of 64x64 pixels");
            }
        }
    }
}

// Checks every pixel of a fitted picture, in the indices and in the picture shown. The source is a
// single palette colour, so any other index inside the square, or any stray index in the border,
// means that dithering or resampling leaked across the edge.
TEST(SteeredConversion, FitSetsThePictureIntoTheBorder) {
    const ScratchDir dir;
    const std::string path = (dir / "in.png").string();
    // 64 x 64 of the palette's white into 32 x 16: a 16 x 16 square in the middle, border around.
    Bytes rows(64 * 64 * 3, 255);
    write_file(path, testing::encode_png({64, 64, SPNG_COLOR_TYPE_TRUECOLOR, 8, rows, {}, std::nullopt}));
    // Border 0 is the case apart, since index 0 is see-through in the picture shown; 5 stands for
    // an opaque border.
    for (const std::uint8_t border : {std::uint8_t{0}, std::uint8_t{5}}) {
        for (const char* dither : {"none", "classic", "linear", "ordered"}) {
            SCOPED_TRACE(std::string(dither) + " border " + std::to_string(border));
            const ConvertOptions options = *parse_command_line(
                {"quantara", path, "o.pix", "32", "16", "--fit", "--border", std::to_string(border), "--dither-mode", dither});
            const FinalPicture final_picture = prepare_final_picture(options);
            // 64 x 64 scales to 16 x 16 in a target 16 high; the 16 spare columns are split 8 and
            // 8.
            EXPECT_EQ(final_picture.inner, (Window{8, 0, 16, 16}));
            const IndexBuffer indices = quantize_final_picture(final_picture, options);
            const RgbaPicture shown = shown_picture(final_picture);
            for (std::uint32_t y = 0; y < 16; ++y) {
                for (std::uint32_t x = 0; x < 32; ++x) {
                    const bool inside = x >= 8 && x < 24;
                    // Assertions are used in this loop so that the first wrong pixel ends the
                    // test, instead of reporting up to 512 of them for each combination.
                    ASSERT_EQ(indices[y * 32 + x], inside ? 3 : border) << x << "," << y;
                    // The border is see-through exactly when it is index 0.
                    ASSERT_EQ(shown.pixels[(y * 32 + x) * 4 + 3], !inside && border == 0 ? 0 : 255);
                }
            }
            // The picture shown has the border in its colour.
            EXPECT_EQ(shown.pixels[0], PALETTE[border].r);
            // Pixel 0 lies in the border, since the square starts at column 8. The colour must be
            // the palette's even for border 0, where the alpha is 0.
            EXPECT_EQ(shown.pixels[2], PALETTE[border].b);
        }
    }
}

// Requires exact equality, not closeness, between the two read modes. The row mode has to cut,
// scale, measure and quantize to the very same bytes, whatever the placement.
TEST(SteeredConversion, RowByRowEqualsTheWholePicture) {
    // Every placement that streams gives what the whole decode gives, on a busy JPEG.
    const ScratchDir dir;
    const std::string path = (dir / "in.jpg").string();
    std::vector<std::uint8_t> samples;
    for (std::uint32_t y = 0; y < 97; ++y) {
        for (std::uint32_t x = 0; x < 211; ++x) {
            // The casts wrap modulo 256, which gives steep ramps in red, an exclusive-or pattern
            // in green (the multiplication binds first) and a chequerboard of 9 x 7 cells in blue.
            // A shift by one row or column would therefore change the result.
            samples.insert(samples.end(), {static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 ^ x),
                                           static_cast<std::uint8_t>((x / 9 + y / 7) % 2 * 200)});
        }
    }
    write_file(path, testing::encode_jpeg(211, 97, 3, samples, 90, false));
    // Several sets sit on the edges: "0,0,211,1" is a single row, and "200,90,11,7" ends exactly
    // at 211 and 97, the right and bottom edges.
    const std::vector<std::vector<std::string>> option_sets = {
        {"--gravity", "northeast"}, {"--gravity", "west"},     {"--focus", "0.9,0.1"},
        {"--crop", "13,7,150,80"},  {"--crop", "0,0,211,1"},   {"--crop", "13,7,150,80", "--gravity", "south"},
        {"--fit"},                  {"--fit", "--border", "9", "--gravity", "southwest"},
        {"--fit", "--crop", "200,90,11,7"},
        // Measured over the rows: the trim's content by a pass of its own, attention on the rows on
        // their way into the resampler.
        {"-t", "black"}, {"-t", "white", "--gravity", "north", "--crop", "0,0,100,97"}, {"-t", "black", "--fit"},
        {"--gravity", "attention"}, {"--gravity", "attention", "--crop", "13,7,150,80", "-t", "black"}};
    for (const auto& set : option_sets) {
        // The targets enlarge, turn a wide picture into a tall one, ask for the source's own size,
        // and shrink to a small square.
        for (const char* target : {"320x144", "40x90", "211x97", "16x16"}) {
            const std::string t = target;
            std::vector<std::string> arguments = {"quantara", path, "o.pix", t.substr(0, t.find('x')),
                                                  t.substr(t.find('x') + 1), "-t", "none", "-d"};
            // The set goes after the base arguments, so a "-t" of its own comes later on the line
            // than "-t none".
            arguments.insert(arguments.end(), set.begin(), set.end());
            const ConvertOptions options = *parse_command_line(arguments);
            SCOPED_TRACE(::testing::PrintToString(arguments));
            const FinalPicture rows = prepare_final_picture(options, ReadMode::Rows);
            const FinalPicture whole = prepare_final_picture(options, ReadMode::Whole);
            EXPECT_EQ(rows.window, whole.window);
            EXPECT_EQ(rows.inner, whole.inner);
            // Large buffers are compared inside EXPECT_TRUE, so a failure does not print their
            // whole contents.
            EXPECT_TRUE(rows.picture.pixels == whole.picture.pixels);
            EXPECT_TRUE(rows.mask == whole.mask);
            EXPECT_TRUE(quantize_final_picture(rows, options) == quantize_final_picture(whole, options));
        }
    }
}

// The block is off to the right on purpose. The window is 800 wide, and centred it would cover
// columns 400 to 1199 and cut the block. Holding columns 1150 to 1449 needs a start of at least
// 650, so the checks pass only if the subject really moved the window.
TEST(SteeredConversion, AttentionOnALargeJpegDrawsTheWindowAsOnTheWholePicture) {
    // 1600 × 800, measured on its rows on their way into the resampler: a saturated block on a
    // plain ground draws the window to it as when the picture is decoded whole, and the window has
    // the same size, within the picture.
    const ScratchDir dir;
    const std::string path = (dir / "large.jpg").string();
    const std::uint32_t width = 1600;
    const std::uint32_t height = 800;
    std::vector<std::uint8_t> samples;
    samples.reserve(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool block = x >= 1150 && x < 1450 && y >= 200 && y < 600;
            // The texture runs from 0 to 63, which keeps red within 200 to 231 and green within 30
            // to 93: no channel wraps, and the block stays saturated against the flat grey.
            const auto detail = static_cast<std::uint8_t>((x * 13 + y * 7) % 64);
            samples.insert(samples.end(), {static_cast<std::uint8_t>(block ? 200 + detail / 2 : 120),
                                           static_cast<std::uint8_t>(block ? 30 + detail : 120),
                                           static_cast<std::uint8_t>(block ? 40 : 120)});
        }
    }
    write_file(path, testing::encode_jpeg(width, height, 3, samples, 90, false));
    const ConvertOptions options = *parse_command_line({"quantara", path, "o.pix", "100", "100", "--gravity", "attention"});
    const FinalPicture rows = prepare_final_picture(options, ReadMode::Rows);
    const FinalPicture whole = prepare_final_picture(options, ReadMode::Whole);
    // A square target on 1600 x 800 keeps the full height and 800 columns. The two starts are not
    // compared with each other, only tested for holding the block.
    EXPECT_EQ(rows.window.width, 800u);
    EXPECT_EQ(rows.window.height, 800u);
    EXPECT_EQ(rows.window.y, 0u);
    EXPECT_EQ(whole.window.width, 800u);
    // Both hold the block whole.
    for (const Window& window : {rows.window, whole.window}) {
        EXPECT_LE(window.x, 1150u);
        EXPECT_GE(window.x + window.width, 1450u);
    }
}

// Options such as the crop, gravity and focus speak of the upright picture, while the file holds
// it turned or mirrored. Three routes are compared: row by row, decoded whole, and turned whole
// before any conversion.
TEST(SteeredConversion, TurnedPicturesGiveTheSameWindowsBothWays) {
    // A picture stored turned keeps only the stored part of its window, read row by row or whole,
    // and gives what the picture turned whole gives, attention's window included.
    const ScratchDir dir;
    const Picture stored = testing::oriented_test_picture(61, 37);
    // Orientations 5 to 8 swap the sides, so the 61 x 37 picture stands upright as 37 x 61. The
    // crops "0,0,37,61" and "36,60,1,1" lie inside only then; for orientations 1 to 4 they reach
    // past row 37 and end in the handler below. The other crops fit both shapes.
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--gravity", "northeast"}, {"--focus", "0.2,0.9"}, {"--crop", "3,5,20,17"},
        {"--crop", "0,0,37,61", "--gravity", "south"}, {"--fit", "--border", "4"}, {"--crop", "36,60,1,1"},
        {"--gravity", "attention"}, {"--crop", "2,1,30,30", "--gravity", "attention"}, {"-t", "black"}};
    for (const testing::OrientedKindInfo& k : testing::ORIENTED_KINDS) {
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            // The name depends only on the kind of file, so each orientation overwrites the one
            // before it; the file has to be written before the conversions of its round.
            const std::string path = (dir / (std::string("turned") + k.extension)).string();
            write_file(path, testing::oriented_file(k.kind, stored, orientation));
            for (const auto& set : option_sets) {
                for (const char* size : {"40", "9"}) {
                    std::vector<std::string> arguments = {"quantara", path, "o.pix", size, "13", "-t", "none", "-d"};
                    arguments.insert(arguments.end(), set.begin(), set.end());
                    const ConvertOptions options = *parse_command_line(arguments);
                    SCOPED_TRACE(std::string(k.name) + " orientation " + std::to_string(orientation) + " " +
                                 ::testing::PrintToString(arguments));
                    // Declared outside the try block because the comparisons after it need both
                    // results.
                    FinalPicture rows;
                    FinalPicture whole;
                    try {
                        rows = prepare_final_picture(options, ReadMode::Rows);
                        whole = prepare_final_picture(options, ReadMode::Whole);
                    } catch (const tolvane::Failure& failure) {
                        // A crop outside the turned picture: refused alike both ways.
                        EXPECT_THROW(prepare_final_picture(options, ReadMode::Whole), tolvane::Failure);
                        EXPECT_EQ(failure.status(), 1);
                        continue;
                    }
                    EXPECT_EQ(rows.window, whole.window);
                    EXPECT_TRUE(rows.picture.pixels == whole.picture.pixels);
                    EXPECT_TRUE(quantize_final_picture(rows, options) == quantize_final_picture(whole, options));
                    // Both as from the picture turned whole first.
                    const Picture loaded = load_picture(options.input_path);
                    const FinalPicture turned =
                        StoredPicture(testing::turn_whole(loaded, loaded.orientation())).convert(options);
                    // Only the whole mode is compared with the turned picture here; the row mode
                    // follows, as it was just found equal to the whole mode.
                    EXPECT_EQ(whole.window, turned.window);
                    EXPECT_TRUE(whole.picture.pixels == turned.picture.pixels);
                }
            }
        }
    }
}

// Guards the reuse of a scaled picture inside StoredPicture: a conversion after an earlier one
// must not carry over anything of the earlier dither, tone or border settings.
TEST(SteeredConversion, AScaledPictureServesEveryDitherToneAndBorder) {
    // What a caller that keeps the scaled picture gets for the later settings is what a whole
    // conversion with them gives.
    const ScratchDir dir;
    const std::string path = (dir / "in.png").string();
    write_file(path, off_centre_png());
    for (const char* placement : {"--gravity=north", "--fit"}) {
        const std::string p = placement;
        std::vector<std::string> base = {"quantara", path, "o.pix", "40", "24", "-t", "white"};
        // The loop's strings only choose a branch. The gravity is passed as two separate
        // arguments, not in the form with the equals sign.
        if (p == "--fit") base.push_back("--fit"); else base.insert(base.end(), {"--gravity", "north"});
        const ConvertOptions first = *parse_command_line(base);
        // Created outside the inner loop, so the same object, with whatever it has kept, serves
        // all three later settings.
        StoredPicture kept_picture(load_picture(path));
        for (const std::vector<std::string>& later :
             {std::vector<std::string>{"--dither-mode", "linear"}, {"--brightness", "140", "--gamma", "0.7", "-d"},
              {"--border", "9", "--saturation", "0", "--dither-mode", "ordered"}}) {
            std::vector<std::string> arguments = base;
            arguments.insert(arguments.end(), later.begin(), later.end());
            const ConvertOptions options = *parse_command_line(arguments);
            SCOPED_TRACE(::testing::PrintToString(arguments));
            // The result is dropped: this call puts the object into the state left by the first
            // settings, so that the next call starts from there and not from a fresh picture.
            kept_picture.convert(first);
            const FinalPicture kept = kept_picture.convert(options);
            const FinalPicture whole = prepare_final_picture(options);
            EXPECT_TRUE(kept.picture.pixels == whole.picture.pixels);
            EXPECT_TRUE(kept.mask == whole.mask);
            EXPECT_EQ(kept.window, whole.window);
            EXPECT_TRUE(quantize_final_picture(kept, options) == quantize_final_picture(whole, options));
        }
    }
}

// Runs the built program itself, so it covers what the calls above cannot: the exit status, which
// stream the text goes to, and the file on disk.
TEST(SteeringOptions, TheProgramPrintsOneLineAndWritesNothing) {
    const ScratchDir dir;
    write_file(dir / "in.png", off_centre_png());
    // The output file exists beforehand with known contents. Finding them unchanged after an error
    // shows that the program neither truncated nor replaced the file, even when the error came
    // only after the input was read.
    const Bytes kept = {'k', 'e', 'e', 'p'};
    write_file(dir / "out.pix", kept);
    tolvane::testing::RunOptions in_dir;
    // Running inside the scratch directory lets the cases use bare file names, which also keeps
    // the text of the summary line fixed.
    in_dir.working_directory = dir.path();
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        int status;
    };
    // The last crop ends at column 60 + 5 = 65 of 64, so its form is valid and it fails only
    // against the real picture.
    const std::vector<Case> cases = {
        {{"in.png", "out.pix", "--gamma", "-1"},
         "Invalid --gamma \"-1\": give a number above 0, at most 10 (1 leaves it unchanged)\n", 1},
        {{"in.png", "out.pix", "-d", "--border"}, "Option '--border' needs a value: a palette index from 0 to 15\n", 1},
        // The picture's size is known only once it is read.
        {{"in.png", "out.pix", "--crop", "60,0,5,5"},
         "Invalid --crop 60,0,5,5: it must lie inside the upright picture of 64x64 pixels\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const auto result = tolvane::testing::run(QUANTARA_EXE, c.arguments, in_dir);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(tolvane::testing::read_file(dir / "out.pix"), kept);
    }
    // A good line converts, with the summary line of any conversion.
    const auto result = tolvane::testing::run(
        QUANTARA_EXE, {"in.png", "out.pix", "--fit", "--gravity", "north", "--gamma", "1.5", "-d"}, in_dir);
    EXPECT_EQ(result.status, 0);
    // No size is given on this line, so the summary also pins the default target of 320 x 144.
    EXPECT_EQ(result.out, "Converted in.png -> out.pix (320x144, dither=true, trans=Alpha)\n");
}

}  // namespace
}  // namespace quantara
