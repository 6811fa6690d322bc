// Radiance HDR (RGBE) pictures: a text header, a resolution line, then one scanline after another,
// each stored flat (4 bytes a pixel), with old-style repeat pixels, or run-length coded per channel.
// Pixels become linear floating-point RGB.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_reader.hpp"
#include "decoders.hpp"

namespace quantara {
namespace {

using Rgbe = std::array<std::uint8_t, 4>;

// Header lines are short; a longer one means the file is not a Radiance picture.
constexpr std::size_t MAX_HEADER_LINE = 4096;
// New-style run-length scanlines store their length in 15 bits and need at least 8 pixels.
constexpr std::uint32_t RLE_MIN_LENGTH = 8;
constexpr std::uint32_t RLE_MAX_LENGTH = 0x7fff;

// The next line of the header without its line feed (and a carriage return before it, if any).
std::string_view next_line(ByteReader& in) {
    const std::size_t start = in.position();
    std::size_t length = 0;
    while (true) {
        if (in.at_end()) throw DecodeError("Radiance header is truncated");
        if (in.u8() == '\n') break;
        if (++length > MAX_HEADER_LINE) throw DecodeError("Radiance header line is too long");
    }
    in.seek(start);
    const auto bytes = in.take(length);
    in.skip(1);
    std::string_view line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// One axis of the resolution line: "-Y 480" and the like.
struct Axis {
    bool is_x = false;
    bool increasing = false;  // "+": coordinates grow along the axis
    std::uint32_t size = 0;
};

bool parse_axis(std::string_view& text, Axis& axis) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-') || (text[1] != 'X' && text[1] != 'Y')) return false;
    axis.increasing = text[0] == '+';
    axis.is_x = text[1] == 'X';
    text.remove_prefix(2);
    if (text.empty() || text.front() != ' ') return false;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text.front() - '0');
        if (value > 0xffffffffu) return false;
        text.remove_prefix(1);
        ++digits;
    }
    if (digits == 0 || value == 0) return false;
    axis.size = static_cast<std::uint32_t>(value);
    return true;
}

// Where the scanlines go. The major axis is the one written first: a scanline runs along the
// other. "-Y h +X w" is the usual layout: rows from the top, pixels from the left.
struct Orientation {
    Axis major;
    Axis minor;
    std::uint32_t width() const noexcept { return major.is_x ? major.size : minor.size; }
    std::uint32_t height() const noexcept { return major.is_x ? minor.size : major.size; }
};

Orientation parse_resolution(std::string_view line) {
    Orientation result;
    std::string_view rest = line;
    if (!parse_axis(rest, result.major) || !parse_axis(rest, result.minor) || !trim(rest).empty() ||
        result.major.is_x == result.minor.is_x) {
        throw DecodeError("Radiance resolution line is not valid");
    }
    return result;
}

// Reads one scanline of `pixels.size()` pixels in any of the three encodings.
void read_scanline(ByteReader& in, std::vector<Rgbe>& pixels) {
    const auto length = static_cast<std::uint32_t>(pixels.size());
    if (length >= RLE_MIN_LENGTH && length <= RLE_MAX_LENGTH && in.remaining() >= 4) {
        const auto head = in.take(4);
        if (head[0] == 2 && head[1] == 2 && (head[2] & 0x80) == 0) {
            if ((static_cast<std::uint32_t>(head[2]) << 8 | head[3]) != length) {
                throw DecodeError("Radiance scanline length does not match the picture width");
            }
            for (std::size_t channel = 0; channel < 4; ++channel) {
                std::uint32_t x = 0;
                while (x < length) {
                    std::uint32_t count = in.u8();
                    const bool run = count > 128;
                    if (run) count -= 128;
                    if (count == 0 || count > length - x) {
                        throw DecodeError("Radiance run-length data overruns the scanline");
                    }
                    if (run) {
                        const std::uint8_t value = in.u8();
                        for (std::uint32_t i = 0; i < count; ++i) pixels[x++][channel] = value;
                    } else {
                        const auto values = in.take(count);
                        for (std::uint32_t i = 0; i < count; ++i) pixels[x++][channel] = values[i];
                    }
                }
            }
            return;
        }
        in.seek(in.position() - 4);
    }
    // Flat pixels, where (1, 1, 1, n) repeats the pixel before it n times, scaled by 256 for each
    // repeat pixel that directly precedes it.
    std::uint32_t x = 0;
    unsigned shift = 0;
    while (x < length) {
        const auto bytes = in.take(4);
        const Rgbe pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            if (x == 0) throw DecodeError("Radiance repeat code at the start of a scanline");
            if (shift > 16) throw DecodeError("Radiance repeat count is too large");
            const std::uint64_t count = static_cast<std::uint64_t>(pixel[3]) << shift;
            if (count > length - x) throw DecodeError("Radiance repeat code overruns the scanline");
            const Rgbe previous = pixels[x - 1];
            for (std::uint64_t i = 0; i < count; ++i) pixels[x++] = previous;
            shift += 8;
        } else {
            pixels[x++] = pixel;
            shift = 0;
        }
    }
}

// XYZ to RGB with the standard Radiance primaries (0.640, 0.330), (0.290, 0.600), (0.150, 0.060)
// and the equal-energy white point, under which the format's XYZ and RGB share their white.
constexpr float XYZ_TO_RGB[3][3] = {
    {2.5653128f, -1.1668496f, -0.3984632f},
    {-1.0221082f, 1.9782866f, 0.0438216f},
    {0.0747244f, -0.2519396f, 1.1772152f},
};

}  // namespace

Picture decode_hdr(FileBytes file) {
    ByteReader in(file);
    const std::string_view signature = trim(next_line(in));
    if (signature != "#?RADIANCE" && signature != "#?RGBE") throw DecodeError("not a Radiance HDR file");

    bool xyz = false;
    while (true) {
        const std::string_view line = next_line(in);
        if (line.empty()) break;
        if (line.starts_with("FORMAT=")) {
            const std::string_view format = trim(line.substr(7));
            if (format == "32-bit_rle_rgbe") {
                xyz = false;
            } else if (format == "32-bit_rle_xyze") {
                xyz = true;
            } else {
                throw DecodeError("Radiance pixel format \"" + std::string(format) + "\" is not supported");
            }
        }
        // Other lines (EXPOSURE, PRIMARIES, comments, commands) do not change the stored values.
    }
    const Orientation orientation = parse_resolution(next_line(in));
    const std::uint32_t width = orientation.width();
    const std::uint32_t height = orientation.height();
    checked_picture_bytes(width, height, RGB_F32);
    // Every scanline takes at least 4 bytes, so a short file is refused before anything is allocated.
    if (in.remaining() / 4 < orientation.major.size) throw DecodeError("file is truncated");

    Picture picture = Picture::allocate(width, height, RGB_F32);
    std::vector<Rgbe> scanline(orientation.minor.size);
    for (std::uint32_t line = 0; line < orientation.major.size; ++line) {
        read_scanline(in, scanline);
        // A Y coordinate grows upwards, a picture row downwards.
        const std::uint32_t major_position =
            orientation.major.increasing != orientation.major.is_x ? orientation.major.size - 1 - line : line;
        for (std::uint32_t i = 0; i < orientation.minor.size; ++i) {
            const std::uint32_t minor_position =
                orientation.minor.increasing != orientation.minor.is_x ? orientation.minor.size - 1 - i : i;
            const std::uint32_t x = orientation.major.is_x ? major_position : minor_position;
            const std::uint32_t y = orientation.major.is_x ? minor_position : major_position;
            const Rgbe& pixel = scanline[i];
            float value[3] = {0.0f, 0.0f, 0.0f};
            if (pixel[3] != 0) {
                const int exponent = static_cast<int>(pixel[3]) - (128 + 8);
                for (std::size_t c = 0; c < 3; ++c) value[c] = std::ldexp(static_cast<float>(pixel[c]), exponent);
            }
            float* out = picture.mutable_row<float>(y) + static_cast<std::size_t>(x) * 3;
            if (xyz) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = XYZ_TO_RGB[c][0] * value[0] + XYZ_TO_RGB[c][1] * value[1] + XYZ_TO_RGB[c][2] * value[2];
                }
            } else {
                for (int c = 0; c < 3; ++c) out[c] = value[c];
            }
        }
    }
    return picture;
}

}  // namespace quantara
