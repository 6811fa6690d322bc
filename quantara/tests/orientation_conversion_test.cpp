// The orientation a file gives its picture: the decoders report it with the picture as stored,
// and the conversion turns the picture upright before anything else, unless told not to.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert.hpp"
#include "failure.hpp"
#include "load_picture.hpp"
#include "orientation.hpp"
#include "orientation_files.hpp"
#include "whole_pictures.hpp"
#include "process_runner.hpp"

namespace quantara {
namespace {

using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using testing::ORIENTED_KINDS;
using testing::OrientedKindInfo;

// Checks orientation handling at two levels: what the decoders report, and what the conversion
// makes of it. Each test builds its files with oriented_file, writes them to a scratch directory
// and reads them back by path; the two conversion tests go through this helper, which sets only
// the path, target size, key mode and the orient switch and leaves the other options at their
// defaults. Expected pictures come from the same decoder or conversion run on a file that needs no
// turning, so no pixel values are stored here.
FinalPicture convert(const std::string& path, std::uint32_t width, std::uint32_t height, KeyMode key, bool orient) {
    ConvertOptions options;
    options.input_path = path;
    options.target_w = width;
    options.target_h = height;
    options.key_mode = key;
    options.orient = orient;
    return prepare_final_picture(options);
}

TEST(Orientation, DecodersReportItAndKeepTheStoredPicture) {
    const ScratchDir dir;
    const Picture stored = testing::oriented_test_picture(24, 16);
    for (const OrientedKindInfo& k : ORIENTED_KINDS) {
        // The reference is the decoded orientation 1 file, not the samples of `stored`, because
        // the lossy kinds do not give back what was written.
        const auto plain = testing::samples_of(decode_as(k.format, testing::oriented_file(k.kind, stored, 1)));
        // 0 stands for a file that carries no orientation, which must be reported as 1, the same
        // as upright.
        for (std::uint8_t orientation = 0; orientation <= 8; ++orientation) {
            const std::string label = std::string(k.name) + " orientation " + std::to_string(orientation);
            const auto file = testing::oriented_file(k.kind, stored, orientation);
            const Picture picture = decode_as(k.format, file);
            const std::uint8_t expected = orientation == 0 ? 1 : orientation;
            EXPECT_EQ(picture.orientation(), expected) << label;
            EXPECT_EQ(testing::samples_of(picture), plain) << label;

            // The three TIFF kinds share one extension and so one path; each file is written just
            // before it is opened, so the overwriting does no harm.
            const std::string path = (dir / (std::string("in") + k.extension)).string();
            write_file(path, file);
            const auto rows = open_picture_rows(path);
            // Kinds that cannot be read row by row must give null here, so null is a valid result
            // and the check below has to be skipped for them.
            ASSERT_EQ(rows != nullptr, k.streams) << label;
            if (rows) {
                EXPECT_EQ(rows->orientation(), expected) << label;
            }
        }
    }
}

// The lossless kinds: a picture stored turned, with the orientation that turns it back, converts
// exactly as the upright picture does; without turning, as the stored picture does.
TEST(Orientation, TurnedPictureConvertsAsTheUprightOne) {
    // The turn has to be exact for the pixel comparisons below, so lossy kinds are left out:
    // compressing a turned picture loses different detail than compressing the upright one.
    const ScratchDir dir;
    const Picture upright = testing::oriented_test_picture(36, 22);
    struct Target {
        std::uint32_t width;
        std::uint32_t height;
    };
    for (const OrientedKindInfo& k : ORIENTED_KINDS) {
        if (!k.lossless) continue;
        const std::string upright_path = (dir / (std::string("upright") + k.extension)).string();
        write_file(upright_path, testing::oriented_file(k.kind, upright, 1));
        for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
            // Storing with the inverse makes the file's own orientation lead back to `upright`.
            // For a quarter turn the 36 × 22 picture is stored as 22 × 36.
            const Picture stored = testing::turn_whole(upright, testing::inverse_orientation(orientation));
            const std::string path = (dir / (std::string("turned") + k.extension)).string();
            const std::string stored_path = (dir / (std::string("stored") + k.extension)).string();
            write_file(path, testing::oriented_file(k.kind, stored, orientation));
            write_file(stored_path, testing::oriented_file(k.kind, stored, 1));
            // The upright size itself, a square, and a tall shape that runs against the wide
            // picture, so swapping width and height at the wrong moment would show.
            for (const Target t : {Target{36, 22}, Target{30, 30}, Target{13, 40}}) {
                for (const KeyMode key : {KeyMode::None, KeyMode::Alpha, KeyMode::Black}) {
                    const std::string label = std::string(k.name) + " orientation " + std::to_string(orientation) + " -> " +
                                              std::to_string(t.width) + "x" + std::to_string(t.height) + " key " +
                                              std::string(key_mode_name(key));
                    const FinalPicture turned = convert(path, t.width, t.height, key, true);
                    const FinalPicture expected = convert(upright_path, t.width, t.height, key, true);
                    EXPECT_TRUE(turned.picture.pixels == expected.picture.pixels) << label;
                    EXPECT_TRUE(turned.mask == expected.mask) << label;
                    // With orient off the tag must have no effect, so the result has to equal that
                    // of the same samples tagged 1.
                    const FinalPicture kept = convert(path, t.width, t.height, key, false);
                    const FinalPicture as_stored = convert(stored_path, t.width, t.height, key, false);
                    EXPECT_TRUE(kept.picture.pixels == as_stored.picture.pixels) << label;
                }
            }
        }
    }
}

// A black 32 × 16 picture with a white 8 × 8 corner at its top left, stored turned in a JPEG with
// each orientation: converted, the corner is back at the top left; not turned, the picture is
// converted as the same file without EXIF.
TEST(Orientation, JpegCornerComesBackToTheTopLeft) {
    const ScratchDir dir;
    Picture upright = Picture::zeroed(32, 16, RGB8);
    for (std::uint32_t y = 0; y < 8; ++y) {
        // The bound counts bytes: 8 pixels of 3 samples each.
        for (std::uint32_t x = 0; x < 8 * 3; ++x) upright.mutable_row<std::uint8_t>(y)[x] = 255;
    }
    const auto brightness = [](const RgbaPicture& p, std::uint32_t x, std::uint32_t y) {
        // Reads the green sample, enough for a picture of only black and white.
        return p.pixels[(std::size_t{y} * p.width + x) * 4 + 1];
    };
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
        const std::string label = "orientation " + std::to_string(orientation);
        const Picture stored = testing::turn_whole(upright, testing::inverse_orientation(orientation));
        write_file(dir / "turned.jpg", testing::oriented_file(testing::OrientedKind::Jpeg, stored, orientation));
        write_file(dir / "plain.jpg", testing::oriented_file(testing::OrientedKind::Jpeg, stored, 0));
        const std::string path = (dir / "turned.jpg").string();

        const RgbaPicture turned = convert(path, 32, 16, KeyMode::None, true).picture;
        // Fatal on purpose, since the lookups below compute their offsets from this width.
        ASSERT_EQ(turned.width, 32u) << label;
        // One point is taken near each corner, and the limits of 200 and 50 leave room for JPEG
        // loss. Only the top left point lies inside the 8 × 8 white square.
        EXPECT_GT(brightness(turned, 2, 2), 200) << label;
        EXPECT_LT(brightness(turned, 29, 2), 50) << label;
        EXPECT_LT(brightness(turned, 2, 13), 50) << label;
        EXPECT_LT(brightness(turned, 29, 13), 50) << label;

        const RgbaPicture kept = convert(path, stored.width(), stored.height(), KeyMode::None, false).picture;
        // Turning is on here, yet without EXIF there is nothing to turn, so this must match the
        // tagged file converted with turning off.
        const RgbaPicture plain = convert((dir / "plain.jpg").string(), stored.width(), stored.height(), KeyMode::None, true).picture;
        EXPECT_TRUE(kept.pixels == plain.pixels) << label;
    }
}

}  // namespace
}  // namespace quantara
