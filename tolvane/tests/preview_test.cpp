// tolvane preview: the same indices as quantara's .pix for the same options, and the comparison
// of the reference with every dither mode.
#include "preview.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "byte_sink.hpp"
#include "convert.hpp"
#include "decoders.hpp"
#include "quantara/dither_mode.hpp"
#include "fixtures.hpp"
#include "palette.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"
#include "process_runner.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::listing;
using tolvane::testing::read_file;
using tolvane::testing::RunOptions;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// A 96 x 64 picture: a black frame (keyed away under "-t black"), a white block (under "-t
// white"), and colour ramps that each dither mode treats its own way.
Bytes test_picture() {
    // The PNG is built in memory: the callback fills one row of 96 RGB triples for the y it is
    // given, and the sink collects the encoded bytes. They are copied into a vector at the end
    // because the sink dies with this function.
    tolvane::MemorySink sink;
    tolvane::tool::write_rgb_png(
        96, 64,
        [](std::uint32_t y, std::span<std::uint8_t> row) {
            for (std::uint32_t x = 0; x < 96; ++x) {
                std::uint8_t* p = &row[3 * std::size_t{x}];
                // Black takes columns 0 to 5 and 90 to 95 and rows 0 to 3; the bottom edge has no
                // black band.
                if (x < 6 || y < 4 || x >= 90) {
                    p[0] = p[1] = p[2] = 0;
                } else if (x > 70 && y > 44) {
                    // The block covers columns 71 to 89 and rows 45 to 63, as the black test comes
                    // first and takes columns 90 and up.
                    p[0] = p[1] = p[2] = 255;
                } else {
                    // Each divisor is the largest value of its term (95, 63 and 95 + 63 = 158), so
                    // no channel can pass 255. The division truncates: x = 6 gives 6 * 255 / 95 =
                    // 16.
                    p[0] = static_cast<std::uint8_t>(x * 255 / 95);
                    p[1] = static_cast<std::uint8_t>(y * 255 / 63);
                    p[2] = static_cast<std::uint8_t>((x + y) * 255 / 158);
                }
            }
        },
        sink);
    return Bytes(sink.bytes().begin(), sink.bytes().end());
}

// The palette index of each pixel of a PNG that holds palette colours only.
std::vector<std::uint8_t> indices_of_png(const quantara::Picture& png, std::uint32_t x0, std::uint32_t width,
                                         std::uint32_t scale) {
    // Reverses the palette, colour to index. Two entries of the same colour would leave only the
    // later index here, so a comparison with a .pix needs the palette's colours to be distinct.
    std::map<std::array<std::uint8_t, 3>, std::uint8_t> index_of;
    for (std::size_t i = 0; i < quantara::PALETTE.size(); ++i) {
        const auto colour = quantara::PALETTE[i];
        index_of[{colour.r, colour.g, colour.b}] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> indices;
    // The alpha byte is stepped over but not compared. Any layout other than RGBA8 is read as
    // three bytes a pixel.
    const std::size_t channels = png.layout() == quantara::RGBA8 ? 4 : 3;
    // One sample is taken from each scale x scale block, its top left pixel. At scale 3, a PNG 9
    // pixels wide is read at x = 0, 3 and 6 and gives three indices a row.
    for (std::uint32_t y = 0; y < png.height(); y += scale) {
        const std::uint8_t* row = png.row<std::uint8_t>(y);
        // x0 and width count PNG pixels, not picture pixels, and x0 + width must stay within the
        // PNG, since the row is read through a bare pointer.
        for (std::uint32_t x = x0; x < x0 + width; x += scale) {
            const std::uint8_t* p = row + channels * x;
            const auto found = index_of.find({p[0], p[1], p[2]});
            // A colour outside the palette becomes 0xFF, which no index of a 16-colour palette can
            // equal, so it shows up as a mismatch in the caller's comparison.
            indices.push_back(found == index_of.end() ? 0xFF : found->second);
        }
    }
    return indices;
}

// Lists the indices row by row, the order that indices_of_png uses too, so the two vectors can be
// compared directly. If read_pix4 gives anything but a view, std::get throws and the test fails.
std::vector<std::uint8_t> indices_of_pix(const Bytes& file) {
    const auto reading = tolvane::tool::read_pix4(file);
    const auto& picture = std::get<tolvane::tool::Pix4View>(reading);
    std::vector<std::uint8_t> indices;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) indices.push_back(picture.index(x, y));
    }
    return indices;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch folder
// holding just in.png.
class Preview : public ::testing::Test {
protected:
    Preview() { write_file(*this / "in.png", test_picture()); }
    // Programs run inside the scratch folder, so the tests can pass bare file names and expect the
    // same bare names in the messages. The name hides tolvane::testing::run, hence the qualified
    // call below.
    RunResult run(const std::string& program, const std::vector<std::string>& arguments) const {
        RunOptions options;
        options.working_directory = dir_.path();
        return tolvane::testing::run(program, arguments, options);
    }
    // Gives the test process, which does not run in the scratch folder, the path of a file there.
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // Members are initialised before the constructor's body runs, so the folder is ready when
    // in.png is written to it.
    ScratchDir dir_;
};

// quantara converts once for each option set, then preview runs at two scales with the same words.
// Both results are reduced to index lists, so the PNG's scale drops out of the comparison.
TEST_F(Preview, GivesTheIndicesThatQuantaraWrites) {
    // Sizes stand before, after and between the options, so the sets also check that preview takes
    // the words in any of these orders.
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"-d"},
        {"--dither-mode", "linear"},
        {"--dither-mode", "ordered", "40", "30"},
        {"-t", "black", "--threshold", "30", "-n", "64", "40"},
        {"-t", "white", "-d", "50", "50"},
        {"-t", "none", "33", "17", "--dither-mode", "classic"},
        // quantara's steering options, read by preview as quantara reads them.
        {"--gravity", "south", "--brightness", "130", "--saturation", "40", "-d"},
        {"--focus", "0.1,0.9", "--contrast", "150", "--gamma", "0.8", "40", "30"},
        {"--crop", "2,3,20,11", "--fit", "--border", "7", "--dither-mode", "linear", "50", "20"},
        {"--gravity", "attention", "--no-orient", "16", "40", "--dither-mode", "ordered"},
    };
    for (const auto& options : option_sets) {
        std::string label;
        for (const auto& word : options) label += word + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> quantara_words = {"in.png", "q.pix"};
        quantara_words.insert(quantara_words.end(), options.begin(), options.end());
        const RunResult converted = run(QUANTARA_EXE, quantara_words);
        // This must stop the test: q.pix is reused by every set, so after a failed run the file
        // read next could be the one from the set before.
        ASSERT_EQ(converted.status, 0) << converted.err;
        const auto expected = indices_of_pix(read_file(*this / "q.pix"));

        // At scale 3 the PNG has nine times the pixels, but reading every third one in each
        // direction must give the same list as scale 1.
        for (const std::uint32_t scale : {1u, 3u}) {
            std::vector<std::string> preview_words = {"preview", "in.png", "p.png", "--scale", std::to_string(scale)};
            preview_words.insert(preview_words.end(), options.begin(), options.end());
            const RunResult previewed = run(TOLVANE_EXE, preview_words);
            ASSERT_EQ(previewed.status, 0) << previewed.err;
            EXPECT_EQ(previewed.err, "");
            const quantara::Picture png = quantara::decode_png(read_file(*this / "p.png"));
            EXPECT_EQ(indices_of_png(png, 0, png.width(), scale), expected) << "at scale " << scale;
        }
    }
    EXPECT_FALSE(fs::exists(*this / "p.pix"));
}

TEST_F(Preview, SummaryLine) {
    // The scale is joined to its option with "=" here, where the other tests give it as a word of
    // its own.
    const RunResult result = run(TOLVANE_EXE, {"preview", "in.png", "p.png", "64", "40", "-t", "black", "--scale=2",
                                               "--dither-mode", "ordered"});
    EXPECT_EQ(result.status, 0) << result.err;
    // rfind with position 0 can match only at the start, so this is a prefix test. The count of
    // colours used, which depends on the dithered picture, falls between this check and the next
    // and is not pinned.
    ASSERT_EQ(result.out.rfind("Previewed in.png -> p.png (64x40, dither=ordered, trans=black, ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find(" of 16 colours used, PNG 128x80)\n"), std::string::npos) << result.out;
}

TEST_F(Preview, CompareShowsTheReferenceThenEveryModeInOrder) {
    constexpr std::uint32_t W = 48, H = 32, SCALE = 2;
    // The comparison and the single previews below share these words, as their panels can only
    // match when size and key are the same.
    const std::vector<std::string> settings = {std::to_string(W), std::to_string(H), "-t", "black"};
    std::vector<std::string> words = {"preview", "in.png", "c.png", "--compare", "--scale", std::to_string(SCALE)};
    words.insert(words.end(), settings.begin(), settings.end());
    const RunResult result = run(TOLVANE_EXE, words);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Compared in.png -> c.png (48x32; left to right: reference, none, classic, linear, ordered; PNG "
              "512x64)\n");
    const quantara::Picture png = quantara::decode_png(read_file(*this / "c.png"));
    // Both are in PNG pixels: a panel is 48 * 2 = 96 wide, and the 512 in the summary line is 5 *
    // 96 + 4 * 8.
    constexpr std::uint32_t PANEL = W * SCALE, GAP = tolvane::tool::COMPARE_GAP * SCALE;
    ASSERT_EQ(png.width(), 5 * PANEL + 4 * GAP);
    ASSERT_EQ(png.height(), H * SCALE);
    // The loops below step three bytes a pixel through the raw rows, so another layout has to end
    // the test here.
    ASSERT_EQ(png.layout(), quantara::RGB8);

    // Each mode's panel is what a preview in that mode gives.
    for (std::size_t m = 0; m < quantara::DITHER_MODES.size(); ++m) {
        const std::string mode(quantara::dither_mode_word(quantara::DITHER_MODES[m]));
        SCOPED_TRACE(mode);
        std::vector<std::string> single = {"preview", "in.png", "p.png", "--dither-mode", mode};
        single.insert(single.end(), settings.begin(), settings.end());
        const RunResult previewed = run(TOLVANE_EXE, single);
        ASSERT_EQ(previewed.status, 0) << previewed.err;
        const auto expected = indices_of_png(quantara::decode_png(read_file(*this / "p.png")), 0, W, 1);
        // Panel 0 is the reference, so mode m is in panel m + 1. With a stride of 96 + 8 = 104,
        // the first mode starts at x = 104 and the last at 416.
        EXPECT_EQ(indices_of_png(png, static_cast<std::uint32_t>(m + 1) * (PANEL + GAP), PANEL, SCALE), expected);
    }

    // The reference is the picture the quantizer starts from; keyed pixels show as index 0.
    tolvane::tool::ConversionSettings conversion;
    // These fields repeat the words in settings for the call made inside this process; change both
    // together.
    conversion.target_w = W;
    conversion.target_h = H;
    conversion.key_mode = quantara::KeyMode::Black;
    const quantara::FinalPicture reference =
        quantara::prepare_final_picture(tolvane::tool::convert_options((*this / "in.png").string(), conversion));
    // Mismatches are counted and checked once at the end, so a bad picture gives one failure
    // instead of thousands.
    std::size_t keyed = 0, wrong = 0;
    for (std::uint32_t y = 0; y < H * SCALE; ++y) {
        const std::uint8_t* row = png.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < PANEL; ++x) {
            // Maps a PNG pixel back to its picture pixel: y = 5, x = 7 gives 2 * 48 + 3 = 99.
            // Every PNG pixel is visited, so all four copies of each picture pixel are checked,
            // not just the one that indices_of_png samples.
            const std::size_t pixel = std::size_t{y / SCALE} * W + x / SCALE;
            const bool masked = reference.mask[pixel] != 0;
            keyed += masked ? 1 : 0;
            for (std::size_t c = 0; c < 3; ++c) {
                // The reference holds four values a pixel but one mask entry, hence 4 * pixel here
                // and plain pixel above.
                if (row[3 * x + c] != (masked ? 0 : reference.picture.pixels[4 * pixel + c])) ++wrong;
            }
        }
        for (std::uint32_t panel = 0; panel < 4; ++panel) {
            for (std::uint32_t x = 0; x < GAP; ++x) {
                // Gap number panel follows panel + 1 panels and panel gaps: for panel = 1 it
                // starts at 2 * 96 + 8 = 200.
                const std::uint8_t* p = row + 3 * std::size_t{(panel + 1) * PANEL + panel * GAP + x};
                if (p[0] != 0x80 || p[1] != 0x80 || p[2] != 0x80) ++wrong;
            }
        }
    }
    // Without keyed pixels the masked branch above would never run, and the check of wrong would
    // say nothing about it.
    EXPECT_GT(keyed, 0u) << "the frame is keyed away";
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Preview, AFailedConversionWritesNothing) {
    write_file(*this / "notes.txt", std::string("text"));
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"preview", "missing.png", "p.png"}, "Failed to open image: No such file or directory (os error 2)"},
        {{"preview", "notes.txt", "p.png", "--compare"},
         "Failed to open image: the file name has no extension of a supported picture format: \"notes.txt\""},
    };
    // Taken after notes.txt is written, so that only what a run adds or removes can differ. Since
    // each case must leave the listing as it was, one copy serves them all.
    const auto before = listing(dir_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const RunResult result = run(TOLVANE_EXE, c.arguments);
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: " + c.error + "\n");
        EXPECT_EQ(listing(dir_.path()), before);
    }
}

}  // namespace
