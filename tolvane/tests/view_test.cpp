// tolvane view: the PNG writer read back through quantara's PNG decoder, and the built program
// run on .pix files that quantara wrote and on broken ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "byte_sink.hpp"
#include "decoders.hpp"
#include "failure.hpp"
#include "palette.hpp"
#include "pix4_reader.hpp"
#include "png_writer.hpp"
#include "process_runner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvane::tool;
using tolvane::testing::read_file;
using tolvane::testing::RunOptions;
using tolvane::testing::RunResult;
using tolvane::testing::ScratchDir;
using tolvane::testing::write_file;
using Bytes = std::vector<std::uint8_t>;
using Grid = std::vector<std::vector<std::uint8_t>>;

// A .pix file of the rows of `indices`; an odd width puts `padding` in each row's last low nibble.
Bytes pix_file(const Grid& indices, std::uint8_t padding = 0) {
    // The width comes from the first row alone, while the packing below follows each row's own
    // length, so rows of unequal length would give a file that disagrees with its header. An empty
    // grid gives a bare 0x0 header.
    const auto width = static_cast<std::uint32_t>(indices.empty() ? 0 : indices[0].size());
    const auto height = static_cast<std::uint32_t>(indices.size());
    // Both sizes are stored as 16 bits, low byte first: a width of 320 (0x0140) becomes 0x40,
    // 0x01.
    Bytes file = {'P', 'I', 'X', '4', static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                  static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    for (const auto& row : indices) {
        for (std::size_t x = 0; x < row.size(); x += 2) {
            // Two pixels share a byte, the left one in the high nibble: the row {1, 2, 3} with
            // padding 9 packs to 0x12, 0x39. Indices and padding must stay within 0 to 15, or the
            // low one spills into its neighbour.
            file.push_back(static_cast<std::uint8_t>(row[x] << 4 | (x + 1 < row.size() ? row[x + 1] : padding)));
        }
    }
    return file;
}

Pix4View view_of(const Bytes& file) {
    const Pix4Reading reading = read_pix4(file);
    // ADD_FAILURE only records the reader's message and lets the code go on; the std::get below
    // then throws std::bad_variant_access, which ends the test with that message already logged.
    if (const auto* problem = std::get_if<Pix4Problem>(&reading)) ADD_FAILURE() << problem->text;
    return std::get<Pix4View>(reading);
}

std::uint32_t u32_be(const Bytes& data, std::size_t at) {
    // Each byte is widened before its shift, because a plain uint8_t promotes to signed int and a
    // top byte of 0x80 or more would not fit there after << 24. at() throws on data that is too
    // short.
    return std::uint32_t{data.at(at)} << 24 | std::uint32_t{data.at(at + 1)} << 16 | std::uint32_t{data.at(at + 2)} << 8 |
           std::uint32_t{data.at(at + 3)};
}

struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks of a PNG file in order, after its signature.
std::vector<Chunk> chunks_of(const Bytes& png) {
    const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size test comes first so that begin() + 8 is never formed on a shorter file.
    EXPECT_TRUE(png.size() >= 8 && Bytes(png.begin(), png.begin() + 8) == signature);
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = u32_be(png, at);
        // Leaving the loop here keeps `at` at the start of the cut-off chunk, so the comparison
        // with the file size below fails.
        if (at + 12 + length > png.size()) break;
        const auto begin = png.begin() + static_cast<std::ptrdiff_t>(at);
        // The CRC after the data is skipped, neither stored nor compared.
        chunks.push_back({std::string(begin + 4, begin + 8), Bytes(begin + 8, begin + 8 + length)});
        // The 13-byte IHDR starts at 8, for instance, so the next chunk starts at 8 + 12 + 13 =
        // 33.
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last whole chunk";
    return chunks;
}

// Everything the PNG must show of `picture` at `scale`: an indexed 4-bit header, the palette in
// index order and no transparency, and every pixel in its palette colour, in blocks.
void expect_rendering(const Bytes& png, const Pix4View& picture, std::uint32_t scale) {
    const std::vector<Chunk> chunks = chunks_of(png);
    // Header, palette, at least one IDAT and the end chunk; the indexing below relies on it. A
    // failed ASSERT returns from this helper only, so the caller still goes on to its next scale.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    const Bytes& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(u32_be(ihdr, 0), picture.width * scale);
    EXPECT_EQ(u32_be(ihdr, 4), picture.height * scale);
    // The five bytes that follow the two 4-byte sizes: depth 4, colour type 3 (indexed), then
    // compression, filter and interlace methods, all 0.
    EXPECT_EQ(Bytes(ihdr.begin() + 8, ihdr.end()), (Bytes{4, 3, 0, 0, 0})) << "depth, colour type, methods";
    EXPECT_EQ(chunks[1].type, "PLTE");
    Bytes palette;
    for (const auto& colour : quantara::PALETTE) palette.insert(palette.end(), {colour.r, colour.g, colour.b});
    // The order matters as much as the colours, since the pixel data refers to palette entries by
    // position.
    EXPECT_EQ(chunks[1].data, palette);
    // Whatever lies between the palette and the last chunk has to be IDAT, so a tRNS or a text
    // chunk fails here.
    for (std::size_t i = 2; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
    EXPECT_EQ(chunks.back().type, "IEND");

    const quantara::Picture decoded = quantara::decode_png(png);
    // Fatal, because the loops below divide decoded coordinates by the scale to index `picture`; a
    // larger decoded image would reach outside it.
    ASSERT_EQ(decoded.width(), picture.width * scale);
    ASSERT_EQ(decoded.height(), picture.height * scale);
    // An indexed PNG without tRNS decodes to 8-bit RGB.
    ASSERT_EQ(decoded.layout(), quantara::RGB8);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < decoded.height(); ++y) {
        const std::uint8_t* row = decoded.row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < decoded.width(); ++x) {
            // Integer division maps a whole block to one source pixel: at scale 16 the columns 32
            // to 47 all come from x = 2, the last column of a 3-pixel row.
            const quantara::PaletteColour expected = quantara::PALETTE[picture.index(x / scale, y / scale)];
            const std::uint8_t* pixel = row + 3 * std::size_t{x};
            if (pixel[0] != expected.r || pixel[1] != expected.g || pixel[2] != expected.b) {
                // Only the first five wrong pixels are named, to keep the log readable; the
                // counter goes on and the total is reported after the loops.
                if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

Bytes rendered(const Pix4View& picture, std::uint32_t scale) {
    tolvane::MemorySink sink;
    write_png(picture, scale, sink);
    // Copied out because the sink goes away when this function returns.
    return Bytes(sink.bytes().begin(), sink.bytes().end());
}

// Every index, an odd width with the padding nibble set, a one-pixel row, one pixel.
const Grid EVERY_INDEX = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0},
    {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 9},
};

TEST(PngWriter, EveryPixelIsABlockOfItsPaletteColour) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::uint32_t> scales;
    };
    // The first file is spelled out byte by byte, rows 1 2 3 and 4 5 6, so it does not depend on
    // pix_file. Odd widths at odd scales, such as 17 * 5 = 85 pixels, leave the last byte of a PNG
    // row half used too.
    const std::vector<Case> cases = {
        {"3x2", {0x50, 0x49, 0x58, 0x34, 0x03, 0x00, 0x02, 0x00, 0x12, 0x30, 0x45, 0x60}, {1, 2, 3, 16}},
        {"every index, padding set", pix_file(EVERY_INDEX, 0xF), {1, 2, 5, 15}},
        {"one column", pix_file({{7}, {0}, {15}}, 0xA), {1, 3}},
        {"one pixel", pix_file({{15}}, 0xF), {1, 16}},
        {"even width", pix_file({{1, 2, 3, 4}, {5, 6, 7, 8}}), {1, 7}},
    };
    for (const Case& c : cases) {
        const Pix4View picture = view_of(c.file);
        for (const std::uint32_t scale : c.scales) {
            // Failures are reported at lines inside expect_rendering, so the trace is what tells
            // which case and scale they belong to.
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            expect_rendering(rendered(picture, scale), picture, scale);
        }
    }
}

// A sink whose write number `failing` (from 1) fails after taking nothing; counts the writes.
class FailingSink final : public tolvane::ByteSink {
public:
    // With `failing` 0 no write fails, because the count is already 1 when it is first compared.
    explicit FailingSink(std::size_t failing) : failing_(failing) {}
    void write(std::span<const std::uint8_t> data) override {
        // The failing call is counted too, but its data is not kept. Only that one call throws: a
        // later write would succeed and raise the count, which is how the test notices a writer
        // that carries on after the error.
        if (++writes_ == failing_) throw tolvane::IoError("disk on fire");
        kept_.insert(kept_.end(), data.begin(), data.end());
    }
    std::size_t writes() const { return writes_; }
    const Bytes& kept() const { return kept_; }

private:
    std::size_t failing_;
    std::size_t writes_ = 0;
    Bytes kept_;
};

TEST(PngWriter, AFailedWriteThrowsTheSinksError) {
    const Bytes file = pix_file(EVERY_INDEX, 0);
    const Pix4View picture = view_of(file);
    // A run without failure gives both the number of writes and the complete output that the
    // failing runs are measured against.
    FailingSink counting(0);
    write_png(picture, 9, counting);
    const std::size_t writes = counting.writes();
    // This also keeps writes / 2 above 0, which would make a sink that never fails.
    ASSERT_GE(writes, 3u);
    // The first write, one in the middle, and the last, which libspng makes while finishing.
    for (const std::size_t failing : {std::size_t{1}, writes / 2, writes}) {
        SCOPED_TRACE(failing);
        FailingSink sink(failing);
        try {
            write_png(picture, 9, sink);
            // Reached only if write_png returned normally. An exception of another type passes the
            // handler below and fails the test through GoogleTest.
            ADD_FAILURE() << "no exception";
        } catch (const tolvane::IoError& error) {
            EXPECT_STREQ(error.description(), "disk on fire");
        }
        EXPECT_EQ(sink.writes(), failing) << "nothing written after the failure";
        // What arrived before the failure must be a prefix of the complete output.
        EXPECT_EQ(sink.kept(), Bytes(counting.kept().begin(), counting.kept().begin() +
                                                                   static_cast<std::ptrdiff_t>(sink.kept().size())));
    }
}

// The built programs, run in a scratch directory so that paths are the arguments as typed.
class View : public ::testing::Test {
protected:
    RunResult run(const std::string& program, const std::vector<std::string>& arguments) const {
        RunOptions options;
        options.working_directory = dir_.path();
        return tolvane::testing::run(program, arguments, options);
    }
    RunResult view(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {"view"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return run(TOLVANE_EXE, words);
    }
    // Gives the test the full path of a file that the program itself is told of by its bare
    // relative name.
    fs::path operator/(const std::string& name) const { return dir_ / name; }

    // GoogleTest builds a new fixture object for each test, so files from one test are not seen by
    // another.
    ScratchDir dir_;
};

TEST_F(View, RoundTripThroughQuantara) {
    const std::string sample = std::string(TOLVANE_SAMPLES_DIR) + "/picture.png";
    struct Conversion {
        std::vector<std::string> arguments;
        std::string size;
    };
    // A width of 320 needs both size bytes of the header; 33 is odd, so each row of 17 bytes ends
    // in a padding nibble.
    const std::vector<Conversion> conversions = {
        {{sample, "default.pix", "-d"}, "320x144"},
        {{sample, "odd.pix", "33", "17"}, "33x17"},
    };
    for (const Conversion& conversion : conversions) {
        // The output name has to stay the second argument of each conversion.
        const std::string& pix = conversion.arguments[1];
        const RunResult converted = run(QUANTARA_EXE, conversion.arguments);
        ASSERT_EQ(converted.status, 0) << converted.err;
        const Bytes file = read_file(*this / pix);
        const Pix4View picture = view_of(file);
        ASSERT_EQ(std::to_string(picture.width) + "x" + std::to_string(picture.height), conversion.size);
        // The expected colour count is worked out here from the pixels inside the width, so
        // padding nibbles do not enter it.
        std::set<int> indices;
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) indices.insert(picture.index(x, y));
        }
        for (const std::uint32_t scale : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << pix << " at scale " << scale);
            // The same output name is used each time, so every run after the first also has to
            // replace an existing PNG.
            const RunResult result = view({pix, "out.png", "--scale", std::to_string(scale)});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, "Rendered " + pix + " -> out.png (" + conversion.size + ", " +
                                      std::to_string(indices.size()) + " of 16 colours used, PNG " +
                                      std::to_string(picture.width * scale) + "x" +
                                      std::to_string(picture.height * scale) + ")\n");
            expect_rendering(read_file(*this / "out.png"), picture, scale);
        }
    }
}

TEST_F(View, SummaryCountsColoursAndEchoesPathsAsTyped) {
    // The directory must exist for "sub dir/../x.png" to resolve, and its space checks that a path
    // stays one argument.
    fs::create_directory(*this / "sub dir");
    // Padding nibbles of 9 and 15 are no colours.
    write_file(*this / "sub dir" / "a.pix", pix_file({{1, 2, 3}, {1, 1, 1}}, 9));
    write_file(*this / "every.pix", pix_file(EVERY_INDEX, 15));
    // Counting the padding nibble would give 2 colours here instead of 1.
    write_file(*this / "one.pix", pix_file({{0}}, 15));
    struct Case {
        std::vector<std::string> arguments;
        std::string summary;
    };
    // The option is left out, put before the paths and put after them; without it the scale is 1.
    // The sizes follow from the grids: 17 * 16 = 272 and 3 * 16 = 48.
    const std::vector<Case> cases = {
        {{"./sub dir//a.pix", "sub dir/../x.png"},
         "Rendered ./sub dir//a.pix -> sub dir/../x.png (3x2, 3 of 16 colours used, PNG 3x2)"},
        {{"--scale", "16", "every.pix", "x.png"}, "Rendered every.pix -> x.png (17x3, 16 of 16 colours used, PNG 272x48)"},
        {{"one.pix", "x.png", "--scale", "2"}, "Rendered one.pix -> x.png (1x1, 1 of 16 colours used, PNG 2x2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        // Removed so that the existence check below speaks for this run; fs::remove does not fail
        // when there is no such file, as on the first pass.
        fs::remove(*this / "x.png");
        const RunResult result = view(c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.summary + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::exists(*this / "x.png"));
    }
}

TEST_F(View, RefusedInputsCreateNothingAndLeaveAnExistingOutputAlone) {
    struct Case {
        Bytes file;
        int status;
        std::string message;
    };
    // The size needed is 8 bytes plus the rounded-up half width times the height: 8 + 2 * 2 = 12
    // for 3x2, 8 + 1 for 1x1. An empty picture is complete with its header alone, so it passes the
    // size checks and is refused with a different message.
    const std::vector<Case> cases = {
        {{'P', 'I', 'X'}, 2, "Not a valid .pix file 'in.pix': it is 3 bytes long, shorter than the 8-byte header"},
        {{'P', 'N', 'G', '4', 1, 0, 1, 0, 0x10}, 2, "Not a valid .pix file 'in.pix': it does not begin with \"PIX4\""},
        {{'P', 'I', 'X', '4', 3, 0, 2, 0, 0x12, 0x30, 0x45}, 2,
         "Not a valid .pix file 'in.pix': it is truncated: a 3x2 picture needs 12 bytes, the file has 11"},
        {{'P', 'I', 'X', '4', 1, 0, 1, 0, 0x10, 0x00}, 2,
         "Not a valid .pix file 'in.pix': it is 10 bytes long, but a 1x1 picture needs 9 bytes"},
        {{'P', 'I', 'X', '4', 0, 0, 5, 0}, 2, "Cannot render 'in.pix': the picture is empty (0x5)"},
        {{'P', 'I', 'X', '4', 4, 0, 0, 0}, 2, "Cannot render 'in.pix': the picture is empty (4x0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        write_file(*this / "in.pix", c.file);
        // Clears the "old" file that the second half of the previous case leaves behind.
        fs::remove(*this / "out.png");
        RunResult result = view({"in.pix", "out.png"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(*this / "out.png"));

        // The second half repeats the refusal with an output already there: its content survives
        // only if the input is checked before the output is opened for writing.
        write_file(*this / "out.png", std::string("old"));
        result = view({"in.pix", "out.png", "--scale", "2"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(read_file(*this / "out.png"), (Bytes{'o', 'l', 'd'}));
    }
}

TEST_F(View, InputAndOutputFailures) {
    // A valid picture, so that the cases that read it can fail only on their output.
    write_file(*this / "in.pix", pix_file({{1, 2}, {3, 4}}));
    fs::create_directory(*this / "folder");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"missing.pix", "out.png"}, "Failed to read 'missing.pix': No such file or directory (os error 2)"},
        {{"folder", "out.png"}, "Failed to read 'folder': Is a directory (os error 21)"},
        {{"in.pix", "missing/out.png"}, "Failed to create 'missing/out.png': No such file or directory (os error 2)"},
        {{"in.pix", "folder"}, "Failed to create 'folder': Is a directory (os error 21)"},
        // A device is never written as if it were a file (a full disk is tested on its own).
        {{"in.pix", "/dev/full"},
         "Cannot write '/dev/full': it is not a regular file (give '-' for standard output); nothing written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult result = view(c.arguments);
        // Failures to read or write end with 101, unlike the 2 for refused file contents in the
        // test above.
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "tolvane: " + c.message + "\n");
    }
    // One check after the loop is enough, as no case removes the file.
    EXPECT_FALSE(fs::exists(*this / "out.png"));
}

}  // namespace
