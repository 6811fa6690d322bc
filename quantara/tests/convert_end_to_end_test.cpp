// The built converter, run on small pictures the tests write.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "failure.hpp"
#include "jpeg_fixture.hpp"
#include "png_fixture.hpp"
#include "process_runner.hpp"
#include "system_for_tests.hpp"
#include "tiff_fixture.hpp"

namespace quantara {
namespace {

namespace fs = std::filesystem;
using tolvane::testing::read_file;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;

// The usage and dither-mode tests compare this text with the whole of standard error or its tail,
// so a change to the program's help needs the same change here, down to the spaces and the last
// newline.
const std::string USAGE =
    "Usage: quantara <input_image> <output.pix> [target_w] [target_h] [options]\n"
    "Options:\n"
    "  -d, --dither             Enable Floyd-Steinberg error diffusion\n"
    "  -t, --transparent <mode> Key mode: 'alpha', 'black', 'white', or 'none'\n"
    "  --threshold <N>          Key tolerance 0..255 (default: 10)\n"
    "  -n, --nearest            Use Nearest Neighbor scaling instead of Lanczos3\n";

// Runs the converter with the scratch folder as its working directory, so the tests can pass short
// relative names and find the same names in the summary line. Other options, such as a redirected
// standard output, are kept, but a working directory set by the caller is overwritten.
RunResult quantara(const ScratchDir& dir, const std::vector<std::string>& arguments,
                   const tolvane::testing::RunOptions& options = {}) {
    tolvane::testing::RunOptions in_dir = options;
    in_dir.working_directory = dir.path();
    return tolvane::testing::run(QUANTARA_EXE, arguments, in_dir);
}

// A w × h RGB picture of one colour.
Bytes flat_rgb_png(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bytes rows;
    // The width is widened before the multiplication, so the pixel count is not computed in 32
    // bits. Rows follow each other without padding, three bytes a pixel.
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) rows.insert(rows.end(), {r, g, b});
    return testing::encode_png({w, h, SPNG_COLOR_TYPE_TRUECOLOR, 8, rows, {}, std::nullopt});
}

// Four signature bytes, then width and height as 16-bit numbers, low byte first: 320 is 0x0140 and
// gives 0x40, 0x01. Sizes above 65535 would lose their upper bits here.
Bytes pix_header(std::uint32_t w, std::uint32_t h) {
    return {'P', 'I', 'X', '4', static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8)};
}

// The file of a w × h picture whose every pixel has `index`.
Bytes uniform_pix(std::uint32_t w, std::uint32_t h, std::uint8_t index) {
    Bytes bytes = pix_header(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Two pixels share a byte and each row starts on a new byte, so a row takes (w + 1) / 2
        // bytes.
        for (std::uint32_t x = 0; x < w; x += 2) {
            // The left pixel sits in the high four bits. An odd width leaves the last low half at
            // 0: with w = 31 and index 5 a row is fifteen bytes 0x55 and then 0x50. The index must
            // be below 16, or it would spill out of its half.
            bytes.push_back(static_cast<std::uint8_t>(index << 4 | (x + 1 < w ? index : 0)));
        }
    }
    return bytes;
}

TEST(ConvertEndToEnd, OptionsAndSummaryLine) {
    ScratchDir dir;
    // Palette entry 5 exactly, at the default aspect ratio: every output index is 5.
    write_file(dir / "in.png", flat_rgb_png(640, 288, 96, 128, 160));
    // The summary is the bracketed end of the line the program prints; w and h are the size the
    // output file must have.
    struct Case {
        std::vector<std::string> arguments;
        std::string summary;
        std::uint32_t w, h;
    };
    // The rows pin how lenient the parsing is. A width of "abc" keeps 320 while the height after
    // it still counts, surplus names are ignored, and a bad or absent value for -t or --threshold
    // is no error. In "-t -d" the second word is taken as the mode, so dithering stays off. The
    // last row ends in a character outside ASCII and must still select Black, so the comparison of
    // names cannot be limited to ASCII letters.
    const std::vector<Case> cases = {
        {{"in.png", "out.pix"}, "(320x144, dither=false, trans=Alpha)", 320, 144},
        {{"in.png", "out.pix", "-d"}, "(320x144, dither=true, trans=Alpha)", 320, 144},
        {{"-d", "in.png", "--nearest", "out.pix"}, "(320x144, dither=true, trans=Alpha)", 320, 144},
        {{"in.png", "out.pix", "160"}, "(160x144, dither=false, trans=Alpha)", 160, 144},
        {{"in.png", "out.pix", "abc", "100"}, "(320x100, dither=false, trans=Alpha)", 320, 100},
        {{"in.png", "out.pix", "+200", "0100"}, "(200x100, dither=false, trans=Alpha)", 200, 100},
        {{"in.png", "out.pix", "31", "7", "extra", "more"}, "(31x7, dither=false, trans=Alpha)", 31, 7},
        {{"in.png", "out.pix", "--threshold", "256"}, "(320x144, dither=false, trans=Alpha)", 320, 144},
        {{"in.png", "out.pix", "--threshold", "+20", "--threshold"}, "(320x144, dither=false, trans=Alpha)", 320, 144},
        {{"in.png", "out.pix", "-t", "BLACK"}, "(320x144, dither=false, trans=Black)", 320, 144},
        {{"in.png", "out.pix", "--transparent", "White"}, "(320x144, dither=false, trans=White)", 320, 144},
        {{"in.png", "out.pix", "-t", "none", "-d"}, "(320x144, dither=true, trans=None)", 320, 144},
        {{"in.png", "out.pix", "-t", "blak"}, "(320x144, dither=false, trans=Alpha)", 320, 144},
        {{"in.png", "out.pix", "-t", "black", "-t"}, "(320x144, dither=false, trans=Black)", 320, 144},
        {{"in.png", "out.pix", "-t", "-d"}, "(320x144, dither=false, trans=Alpha)", 320, 144},
        {{"in.png", "out.pix", "-t", "BLAC\xE2\x84\xAA"}, "(320x144, dither=false, trans=Black)", 320, 144},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += " " + a;
        SCOPED_TRACE(joined);
        // Without this, a run that wrote nothing could pass on the file of the case before.
        // Removing a file that does not exist, as in the first case, is not an error.
        fs::remove(dir / "out.pix");
        const RunResult result = quantara(dir, c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "Converted in.png -> out.pix " + c.summary + "\n");
        EXPECT_EQ(result.err, "");
        // One comparison serves plain, dithered and nearest runs: a flat picture looks the same at
        // any scale, and a colour that is exactly in the palette leaves no error to spread.
        EXPECT_EQ(read_file(dir / "out.pix"), uniform_pix(c.w, c.h, 5));
    }
}

TEST(ConvertEndToEnd, PathsAreEchoedAsTyped) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    write_file(dir / "sub" / "My Picture.PNG", flat_rgb_png(64, 64, 0, 0, 0));
    // The leading "./", the double slash and the space must come back unchanged in the summary, so
    // the program may not tidy a path before printing it. The upper-case extension must be
    // recognised, and the output name needs none.
    const RunResult result = quantara(dir, {"./sub/My Picture.PNG", "sub//out", "8", "8", "-n"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Converted ./sub/My Picture.PNG -> sub//out (8x8, dither=false, trans=Alpha)\n");
    EXPECT_EQ(read_file(dir / "sub" / "out"), uniform_pix(8, 8, 0));
}

TEST(ConvertEndToEnd, UsageText) {
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(4, 4, 1, 2, 3));
    // Each case leaves fewer than two file names. In the fourth, -t takes "out.pix" as its mode,
    // and in the fifth --threshold takes "in.png" as its number, so a word that looks like a path
    // does not count as one.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"in.png"}, {"-d", "in.png"}, {"in.png", "-t", "out.pix"}, {"--threshold", "in.png"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.size());
        const RunResult result = quantara(dir, arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, USAGE);
        EXPECT_FALSE(fs::exists(dir / "out.pix"));
    }
}

TEST(ConvertEndToEnd, DitherModes) {
    ScratchDir dir;
    // A grey between the entries, so that each mode makes its own pattern.
    write_file(dir / "in.png", flat_rgb_png(64, 32, 150, 140, 130));
    // The reference for the byte comparison below. It is an ASSERT because d.pix must exist before
    // the loop can compare anything with it.
    const RunResult classic = quantara(dir, {"in.png", "d.pix", "16", "8", "-d"});
    ASSERT_EQ(classic.status, 0) << classic.err;
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;
    };
    // "Linear" is shown as "linear", so case does not matter. In the last row -d comes after the
    // linear mode and replaces it, which gives the classic result.
    const std::vector<Case> cases = {
        {{"--dither-mode", "none"}, "false"},
        {{"--dither-mode", "classic"}, "true"},
        {{"--dither-mode", "Linear"}, "linear"},
        {{"--dither-mode", "ordered"}, "ordered"},
        {{"--dither-mode", "linear", "-d"}, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> arguments = {"in.png", "out.pix", "16", "8"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = quantara(dir, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "Converted in.png -> out.pix (16x8, dither=" + c.shown + ", trans=Alpha)\n");
        EXPECT_EQ(result.err, "");
        // "classic" is "-d", byte for byte.
        if (c.shown == "true") {
            // The two rows shown as "true" are compared with the reference. For the other modes
            // the test checks the status and the printed text, not the pixels.
            EXPECT_EQ(read_file(dir / "out.pix"), read_file(dir / "d.pix"));
        }
    }
}

TEST(ConvertEndToEnd, UnknownDitherModeIsAUsageError) {
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(4, 4, 1, 2, 3));
    // Known contents in the output file show afterwards whether a refused command line touched it.
    write_file(dir / "out.pix", Bytes{'k', 'e', 'e', 'p'});
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A --dither-mode without a value is refused, unlike a trailing -t or --threshold, which
    // OptionsAndSummaryLine expects to be ignored.
    const std::vector<Case> cases = {
        {{"in.png", "out.pix", "--dither-mode", "floyd"},
         "Unknown dither mode \"floyd\": choose none, classic, linear or ordered\n"},
        {{"in.png", "out.pix", "-d", "--dither-mode"},
         "Option '--dither-mode' needs a mode: none, classic, linear or ordered\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult result = quantara(dir, c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        // The specific message comes first and the usage text follows directly, with nothing else
        // on standard error.
        EXPECT_EQ(result.err, c.message + USAGE);
        EXPECT_EQ(read_file(dir / "out.pix"), (Bytes{'k', 'e', 'e', 'p'}));
    }
}

TEST(ConvertEndToEnd, LoadFailuresLeaveTheOutputUntouched) {
    ScratchDir dir;
    const Bytes png = flat_rgb_png(4, 4, 1, 2, 3);
    // This file and the next four hold a valid PNG, so a refusal can come from the name alone: no
    // extension, an unknown one, one that is not accepted, a name that is nothing but an
    // extension, and a bare final dot.
    write_file(dir / "picture", png);
    write_file(dir / "picture.dat", png);
    write_file(dir / "picture.avif", png);
    write_file(dir / ".png", png);
    write_file(dir / "picture.", png);
    Bytes corrupt = png;
    // XOR with 0xFF flips all eight bits, so the byte is sure to differ whatever it was.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    write_file(dir / "corrupt.png", corrupt);
    write_file(dir / "text.jpg", std::string("not a picture"));
    const Bytes existing = {'o', 'l', 'd'};
    for (const std::string input :
         {"missing.png", "picture", "picture.dat", "picture.avif", ".png", "picture.", "corrupt.png", "text.jpg"}) {
        SCOPED_TRACE(input);
        // Written anew for each input, so that damage done by one run does not show up as a
        // failure of the next.
        write_file(dir / "out.pix", existing);
        const RunResult result = quantara(dir, {input, "out.pix", "-d"});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        // Searching backwards from position 0 can match at position 0 only, so this is a test for
        // a prefix.
        EXPECT_EQ(result.err.rfind("Failed to open image: ", 0), 0u) << result.err;
        EXPECT_EQ(result.err.back(), '\n');
        // The first newline must also be the last character, which rules out a second line of
        // output.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_EQ(read_file(dir / "out.pix"), existing);
    }
    const RunResult missing = quantara(dir, {"missing.png", "out.pix"});
    EXPECT_EQ(missing.err, "Failed to open image: No such file or directory (os error 2)\n");
}

// A folder named as the picture or as the output is said to be one, on every system (Windows
// refuses to open one as a file with "access denied").
TEST(ConvertEndToEnd, AFolderIsReportedAsAFolder) {
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(4, 4, 1, 2, 3));
    fs::create_directory(dir / "folder.png");
    // The expected wording is asked of the library instead of being written out, so both checks
    // follow it if it changes.
    const std::string is_a_folder = tolvane::describe_os_error(tolvane::OsError::IsADirectory);
    const RunResult input = quantara(dir, {"folder.png", "out.pix"});
    EXPECT_EQ(input.status, 101);
    EXPECT_EQ(input.err, "Failed to open image: " + is_a_folder + "\n");
    // Here the picture itself loads, so the run gets as far as creating the output, and the
    // message begins differently from the one for an input folder.
    const RunResult output = quantara(dir, {"in.png", "folder.png"});
    EXPECT_EQ(output.status, 101);
    EXPECT_EQ(output.err, "Error creating file: " + is_a_folder + "\n");
}

TEST(ConvertEndToEnd, OutputFailures) {
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(4, 4, 1, 2, 3));
    // The parent folder does not exist, and the converter is expected to report that, not to
    // create it.
    const RunResult no_dir = quantara(dir, {"in.png", "missing/out.pix"});
    EXPECT_EQ(no_dir.status, 101);
    EXPECT_EQ(no_dir.out, "");
    EXPECT_EQ(no_dir.err, "Error creating file: No such file or directory (os error 2)\n");

    const auto full_device = tolvane::testing::full_device();
    // The skip leaves the test at this point; the checks on the absent folder have already run.
    if (!full_device) GTEST_SKIP() << "no device that is always full on this system";
    const RunResult full = quantara(dir, {"in.png", *full_device});
    EXPECT_EQ(full.status, 101);
    EXPECT_EQ(full.out, "");
    // The full device can be opened and fails when data is written, so the message must carry the
    // system's reason without claiming that the file could not be created.
    EXPECT_NE(full.err.find("No space left on device (os error 28)"), std::string::npos) << full.err;
    EXPECT_EQ(full.err.find("Error creating file"), std::string::npos) << full.err;
}

TEST(ConvertEndToEnd, SummaryOnAFullStandardOutput) {
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(4, 4, 1, 2, 3));
    const auto full_device = tolvane::testing::full_device();
    if (!full_device) GTEST_SKIP() << "no device that is always full on this system";
    tolvane::testing::RunOptions options;
    // Standard output alone goes to the full device. The picture goes to an ordinary file, so the
    // summary line is the one thing that can fail.
    options.stdout_path = *full_device;
    const RunResult result = quantara(dir, {"in.png", "out.pix", "2", "2"}, options);
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.err, "failed printing to stdout: No space left on device (os error 28)\n");
    // The file was complete before the summary line was attempted.
    EXPECT_EQ(read_file(dir / "out.pix").size(), 10u);
}

TEST(ConvertEndToEnd, EmptyTargets) {
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(40, 18, 255, 255, 255));
    struct Case {
        std::string w, h, size;
    };
    // A zero in either direction is a valid request: the program succeeds and the file is the
    // header alone, eight bytes, with the other dimension still recorded.
    for (const auto& c : std::vector<Case>{{"0", "144", "0x144"}, {"320", "0", "320x0"}, {"0", "0", "0x0"}}) {
        SCOPED_TRACE(c.size);
        const RunResult result = quantara(dir, {"in.png", "out.pix", c.w, c.h, "-d"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "Converted in.png -> out.pix (" + c.size + ", dither=true, trans=Alpha)\n");
        EXPECT_EQ(read_file(dir / "out.pix"),
                  pix_header(static_cast<std::uint32_t>(std::stoul(c.w)), static_cast<std::uint32_t>(std::stoul(c.h))));
    }
}

// 65536 is the first width that a 16-bit field cannot hold; the height not given there shows as
// its default, 144. The last case uses the largest 32-bit number twice, so the check must hold
// without the sizes wrapping round.
TEST(ConvertEndToEnd, TargetsPastTheHeaderFieldsStopBeforeLoading) {
    ScratchDir dir;
    write_file(dir / "out.pix", std::string("old"));
    struct Case {
        std::vector<std::string> arguments;
        std::string size;
    };
    // The input does not exist: the size check comes first.
    const std::vector<Case> cases = {
        {{"missing.png", "out.pix", "65536"}, "65536x144"},
        {{"missing.png", "out.pix", "320", "70000"}, "320x70000"},
        {{"missing.png", "out.pix", "4294967295", "4294967295"}, "4294967295x4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const RunResult result = quantara(dir, c.arguments);
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "Target size too large: " + c.size + " pixels (a .pix file holds at most 65535x65535)\n");
        EXPECT_EQ(read_file(dir / "out.pix"), (Bytes{'o', 'l', 'd'}));
    }
}

// Another program cuts the input while the converter reads it, at several moments from before
// it opens the file to well into its rows: each run converts, or refuses the file with status
// 101, and none ends by a signal.
TEST(ConvertEndToEnd, InputCutWhileItIsReadNeverEndsBySignal) {
    ScratchDir dir;
    testing::TiffShape shape;
    shape.width = 3000;
    shape.height = 2000;
    shape.samples = 3;
    shape.photometric = PHOTOMETRIC_RGB;
    shape.rows_per_strip = 16;
    // 3000 × 2000 × 3 is 18,000,000 bytes, stored in 125 strips of 16 rows, so that reading takes
    // long enough for a cut to fall inside it.
    Bytes samples(std::size_t{shape.width} * shape.height * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 + i / 9001);
    const Bytes picture = testing::write_tiff(shape, samples);
    const std::string path = (dir / "in.tif").string();
    for (const int delay_ms : {0, 2, 5, 10, 20, 35, 60}) {
        SCOPED_TRACE(delay_ms);
        // Puts the full picture back, since the round before left the file at 4096 bytes.
        write_file(path, picture);
        // The thread starts before the converter, so a delay of 0 can cut the file before it is
        // opened. It borrows path and delay_ms by reference, which is sound because it is joined
        // within the same round.
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            std::error_code error;
            // The form with an error code does not throw. An exception leaving the thread's
            // function would end the whole test program.
            std::filesystem::resize_file(path, 4096, error);
            EXPECT_FALSE(error) << error.message();
        });
        const RunResult result = quantara(dir, {"in.tif", "out.pix", "320", "144"});
        // Must come before the next round rewrites the file, and before the thread object is
        // destroyed: destroying a thread that was not joined terminates the process.
        cutter.join();
        // Which of the two happens depends on timing, so neither is demanded for a given delay.
        EXPECT_TRUE(result.status == 0 || result.status == 101) << result.status << " " << result.err;
        if (result.status == 101) {
            EXPECT_EQ(result.err.rfind("Failed to open image: ", 0), 0u) << result.err;
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by defining a macro.
#define QUANTARA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature instead. The question has its own nested #if because a
// preprocessor without __has_feature could not parse the call.
#define QUANTARA_UNDER_ASAN 1
#endif
#endif

TEST(ConvertEndToEnd, MemoryThatCannotBeObtainedIsAFailure) {
#ifdef QUANTARA_UNDER_ASAN
    GTEST_SKIP() << "an address-space limit does not work with AddressSanitizer's shadow memory";
#else
    ScratchDir dir;
    write_file(dir / "in.png", flat_rgb_png(64, 64, 1, 2, 3));
    // A binary PPM: a text header with size and maximum value, then 64 × 64 × 3 = 12288 sample
    // bytes.
    std::string ppm = "P6\n64 64\n255\n";
    ppm.append(64 * 64 * 3, '\x40');
    write_file(dir / "in.ppm", ppm);
    // With 1 GB of address space a 20000 × 20000 final picture cannot be had. The picture itself
    // was read: the same failure of the program's own whether its rows went to the resampler as
    // they were decoded (PNG) or the whole picture did (PPM).
    for (const char* input : {"in.png", "in.ppm"}) {
        SCOPED_TRACE(input);
        // The limit, in units of 1024 bytes, is set in a shell and inherited by the converter. The
        // words after the script become $0, $1 and $2: the program, the scratch folder and the
        // input. exec replaces the shell, so the status seen below is the converter's own.
        const RunResult result = tolvane::testing::run(
            "/bin/sh",
            {"-c", "ulimit -v 1000000 && cd \"$1\" && exec \"$0\" \"$2\" out.pix 20000 20000 -n", QUANTARA_EXE,
             dir.path().string(), input});
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: out of memory\n");
        // The memory failure must come before the output file is created, or an empty or partial
        // file would be left behind.
        EXPECT_FALSE(fs::exists(dir / "out.pix"));
    }
#endif
}

TEST(ConvertEndToEnd, SixteenBitPng) {
    ScratchDir dir;
    // RGB 16-bit (0x6060, 0x8080, 0xA0A0) is 8-bit (96, 128, 160): entry 5.
    Bytes rows;
    // Each 16-bit sample has two equal bytes, so the test does not depend on their order.
    for (int i = 0; i < 16 * 8; ++i) rows.insert(rows.end(), {0x60, 0x60, 0x80, 0x80, 0xA0, 0xA0});
    write_file(dir / "deep.png", testing::encode_png({16, 8, SPNG_COLOR_TYPE_TRUECOLOR, 16, rows, {}, std::nullopt}));
    const RunResult result = quantara(dir, {"deep.png", "out.pix", "6", "3"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "out.pix"), uniform_pix(6, 3, 5));
}

TEST(ConvertEndToEnd, GreyJpeg) {
    ScratchDir dir;
    // A single grey channel at 255 must come out as white, index 3. The upper-case extension has
    // to be accepted here as well.
    write_file(dir / "grey.JPG", testing::encode_jpeg(32, 32, 1, Bytes(32 * 32, 255)));
    const RunResult result = quantara(dir, {"grey.JPG", "out.pix", "5", "5", "-d"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Converted grey.JPG -> out.pix (5x5, dither=true, trans=Alpha)\n");
    EXPECT_EQ(read_file(dir / "out.pix"), uniform_pix(5, 5, 3));
}

TEST(ConvertEndToEnd, BlackKeyTrimsAndMasks) {
    ScratchDir dir;
    // One white pixel at (50, 40) on black, 100 × 80: trimmed to the 3 × 3 block around it, which
    // already has the target size; the black pixels become transparent (index 0) and the white one
    // keeps white (3).
    Bytes rows(100 * 80 * 3, 0);
    // Row 40, column 50 starts at byte (40 × 100 + 50) × 3 = 12150; three bytes of 255 make that
    // pixel white.
    std::fill_n(rows.begin() + (40 * 100 + 50) * 3, 3, 255);
    write_file(dir / "dot.png", testing::encode_png({100, 80, SPNG_COLOR_TYPE_TRUECOLOR, 8, rows, {}, std::nullopt}));
    const RunResult result = quantara(dir, {"dot.png", "out.pix", "3", "3", "-t", "black", "-d"});
    EXPECT_EQ(result.status, 0) << result.err;
    Bytes expected = pix_header(3, 3);
    // Two bytes a row. In the middle row the first pixel is the high half of 0x03 and the white
    // one its low half; the third pixel and the unused half make the 0x00 after it.
    expected.insert(expected.end(), {0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
    EXPECT_EQ(read_file(dir / "out.pix"), expected);

    // Under None nothing is trimmed: 3 × 3 of the whole black picture, and black stays index 0
    // only because it is the nearest colour.
    const RunResult none = quantara(dir, {"dot.png", "out.pix", "4", "4", "-t", "none", "-n"});
    EXPECT_EQ(none.status, 0) << none.err;
    // 8 header bytes and 4 rows of 2 bytes make 16. The size is checked here, not the pixels.
    EXPECT_EQ(read_file(dir / "out.pix").size(), 16u);
}

TEST(ConvertEndToEnd, TransparentPictureGivesIndexZero) {
    ScratchDir dir;
    Bytes rgba;
    // The colour is white with alpha 0. If alpha were ignored the result would be index 3, so
    // index 0 shows that transparency decides.
    for (int i = 0; i < 20 * 9; ++i) rgba.insert(rgba.end(), {255, 255, 255, 0});
    write_file(dir / "clear.png", testing::encode_rgba8_png(20, 9, rgba));
    const RunResult result = quantara(dir, {"clear.png", "out.pix", "20", "9", "-d"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "out.pix"), uniform_pix(20, 9, 0));
}

TEST(ConvertEndToEnd, InvalidUtf8ArgumentIsAFatalReport) {
    ScratchDir dir;
    // The byte 0xFF cannot occur in valid UTF-8.
    const RunResult result = quantara(dir, {"in\xFF.png", "out.pix"});
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "");
    // The report must show the byte in readable form, as the four characters backslash, x, F, F,
    // and not pass it on raw.
    EXPECT_NE(result.err.find("\\xFF"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "out.pix"));
}

}  // namespace
}  // namespace quantara
