// The portable any-map family: P1 to P6 (bitmap, grey and RGB, plain text or binary) and the
// arbitrary map P7 with its tuple types. Samples of 8 bits (maxval up to 255) or 16 bits
// (big-endian in the file) are scaled from maxval to the full range of the output; a sample above
// maxval counts as maxval. Only the first picture of a file is read.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "decoders.hpp"

namespace quantara {
namespace {

constexpr std::uint32_t MAX_MAXVAL = 65535;

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

[[noreturn]] void truncated() { throw DecodeError("file is truncated"); }

// A cursor over the text parts of the file: the header, and the raster of the plain formats.
class TextScanner {
public:
    explicit TextScanner(FileBytes file) noexcept : file_(file) {}

    void skip(std::size_t count) noexcept { position_ = std::min(position_ + count, file_.size()); }

    std::size_t position() const noexcept { return position_; }
    std::size_t remaining() const noexcept { return file_.size() - position_; }
    bool at_end() const noexcept { return position_ >= file_.size(); }
    std::uint8_t peek() const noexcept { return file_[position_]; }

    // Skips blanks, line ends and comments ('#' to the end of the line).
    void skip_blanks_and_comments() {
        while (!at_end()) {
            if (peek() == '#') {
                skip_line();
            } else if (is_space(peek())) {
                ++position_;
            } else {
                return;
            }
        }
    }

    // Skips to just after the next line feed (or to the end of the file).
    void skip_line() {
        while (!at_end() && peek() != '\n') ++position_;
        if (!at_end()) ++position_;
    }

    // An unsigned decimal number after blanks and comments. Values above `limit` are reported as
    // limit + 1, so callers can refuse or clamp them without overflow.
    std::uint64_t number(std::uint64_t limit, const char* what) {
        skip_blanks_and_comments();
        if (at_end()) truncated();
        if (!is_digit(peek())) throw DecodeError(std::string("invalid ") + what);
        std::uint64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            value = std::min(value * 10 + (peek() - '0'), limit + 1);
            ++position_;
        }
        return value;
    }

    // A header field that must lie between 1 and `limit`.
    std::uint32_t field(std::uint32_t limit, const char* what) {
        const std::uint64_t value = number(limit, what);
        if (value == 0 || value > limit) throw DecodeError(std::string("invalid ") + what);
        return static_cast<std::uint32_t>(value);
    }

    // A word of non-blank characters after blanks (comments are not skipped: in a PAM header a
    // '#' starts a comment only at the start of a line, which the caller handles).
    std::string_view word() {
        while (!at_end() && is_space(peek()) && peek() != '\n') ++position_;
        const std::size_t start = position_;
        while (!at_end() && !is_space(peek())) ++position_;
        return {reinterpret_cast<const char*>(file_.data()) + start, position_ - start};
    }

    // The rest of the line with the blanks around it removed; the line feed is consumed.
    std::string_view rest_of_line() {
        while (!at_end() && is_space(peek()) && peek() != '\n') ++position_;
        const std::size_t start = position_;
        while (!at_end() && peek() != '\n') ++position_;
        std::size_t end = position_;
        while (end > start && is_space(file_[end - 1])) --end;
        if (!at_end()) ++position_;
        return {reinterpret_cast<const char*>(file_.data()) + start, end - start};
    }

    // The end of a binary format's header: one blank, or a comment running to the end of its line.
    void end_of_header() {
        if (at_end()) truncated();
        if (peek() == '#') {
            skip_line();
        } else if (is_space(peek())) {
            ++position_;
        } else {
            throw DecodeError("invalid header");
        }
    }

private:
    FileBytes file_;
    std::size_t position_ = 0;
};

enum class Encoding { PlainBits, PlainSamples, RawBits, RawSamples };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 1;
    std::uint8_t channels = 1;
    Encoding encoding = Encoding::RawSamples;
};

struct TupleType {
    std::string_view name;
    std::uint8_t channels;
};

constexpr TupleType TUPLE_TYPES[] = {
    {"BLACKANDWHITE", 1}, {"GRAYSCALE", 1},       {"RGB", 3},
    {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4},
};

Header read_pam_header(TextScanner& text) {
    Header header;
    bool have_width = false, have_height = false, have_depth = false, have_maxval = false;
    std::uint32_t depth = 0;
    std::string tuple_type;
    while (true) {
        text.skip_blanks_and_comments();
        if (text.at_end()) truncated();
        const std::string_view key = text.word();
        if (key == "ENDHDR") {
            text.skip_line();
            break;
        }
        if (key == "WIDTH") {
            header.width = text.field(UINT32_MAX, "width");
            have_width = true;
        } else if (key == "HEIGHT") {
            header.height = text.field(UINT32_MAX, "height");
            have_height = true;
        } else if (key == "DEPTH") {
            depth = text.field(UINT32_MAX, "depth");
            have_depth = true;
        } else if (key == "MAXVAL") {
            header.maxval = text.field(MAX_MAXVAL, "maxval");
            have_maxval = true;
        } else if (key == "TUPLTYPE") {
            const std::string_view value = text.rest_of_line();
            if (tuple_type.size() + value.size() > 256) throw DecodeError("PAM tuple type is too long");
            if (!tuple_type.empty()) tuple_type += ' ';
            tuple_type += value;
        } else {
            throw DecodeError("unknown PAM header field");
        }
    }
    if (!have_width || !have_height || !have_depth || !have_maxval) throw DecodeError("PAM header is incomplete");

    if (tuple_type.empty()) {
        if (depth > 4) throw DecodeError("PAM depth " + std::to_string(depth) + " without a tuple type is not supported");
        header.channels = static_cast<std::uint8_t>(depth);
    } else {
        const auto* known = std::find_if(std::begin(TUPLE_TYPES), std::end(TUPLE_TYPES),
                                         [&](const TupleType& type) { return type.name == tuple_type; });
        if (known == std::end(TUPLE_TYPES)) throw DecodeError("PAM tuple type " + tuple_type + " is not supported");
        if (depth != known->channels) throw DecodeError("PAM depth does not match the tuple type");
        header.channels = known->channels;
    }
    header.encoding = Encoding::RawSamples;
    return header;
}

// One sample of the picture, from the raw value in the file, scaled to the output's range.
class SampleScale {
public:
    SampleScale(std::uint32_t maxval, bool sixteen) : table_(maxval + 1) {
        const std::uint64_t full = sixteen ? 65535 : 255;
        for (std::uint32_t v = 0; v <= maxval; ++v) {
            table_[v] = static_cast<std::uint16_t>((v * full + maxval / 2) / maxval);
        }
    }
    std::uint16_t operator()(std::uint64_t raw) const noexcept {
        return table_[static_cast<std::size_t>(std::min<std::uint64_t>(raw, table_.size() - 1))];
    }

private:
    std::vector<std::uint16_t> table_;
};

// Writes scaled samples into the picture, row by row, at its sample size.
class SampleWriter {
public:
    SampleWriter(Picture& picture, const SampleScale& scale) : picture_(picture), scale_(scale) {}

    void put(std::uint32_t y, std::size_t index, std::uint64_t raw) {
        if (picture_.layout().type == SampleType::U8) {
            picture_.mutable_row<std::uint8_t>(y)[index] = static_cast<std::uint8_t>(scale_(raw));
        } else {
            picture_.mutable_row<std::uint16_t>(y)[index] = scale_(raw);
        }
    }

private:
    Picture& picture_;
    const SampleScale& scale_;
};

Layout layout_for(std::uint8_t channels, bool sixteen) {
    const SampleType type = sixteen ? SampleType::U16 : SampleType::U8;
    return Layout{channels, type};
}

}  // namespace

Picture decode_pnm(FileBytes file) {
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '7') throw DecodeError("not a PNM or PAM file");
    const char kind = static_cast<char>(file[1]);
    TextScanner text(file);
    text.skip(2);

    Header header;
    if (kind == '7') {
        header = read_pam_header(text);
    } else {
        header.width = text.field(UINT32_MAX, "width");
        header.height = text.field(UINT32_MAX, "height");
        const bool bitmap = kind == '1' || kind == '4';
        header.maxval = bitmap ? 1 : text.field(MAX_MAXVAL, "maxval");
        header.channels = kind == '3' || kind == '6' ? 3 : 1;
        const bool plain = kind <= '3';
        header.encoding = bitmap ? (plain ? Encoding::PlainBits : Encoding::RawBits)
                                 : (plain ? Encoding::PlainSamples : Encoding::RawSamples);
        if (!plain) text.end_of_header();
    }

    const bool sixteen = header.maxval > 255;
    const Layout layout = layout_for(header.channels, sixteen);
    checked_picture_bytes(header.width, header.height, layout);
    const std::uint64_t row_samples = std::uint64_t{header.width} * header.channels;
    const std::uint64_t samples = row_samples * header.height;

    // Check that the file can hold the raster before anything is allocated: a binary raster has a
    // fixed size, and every sample of a plain one takes at least one character.
    std::uint64_t raster_bytes = 0;
    switch (header.encoding) {
        case Encoding::RawBits: raster_bytes = (std::uint64_t{header.width} + 7) / 8 * header.height; break;
        case Encoding::RawSamples: raster_bytes = samples * (sixteen ? 2 : 1); break;
        case Encoding::PlainBits:
        case Encoding::PlainSamples: raster_bytes = samples; break;
    }
    if (raster_bytes > text.remaining()) truncated();

    Picture picture = Picture::allocate(header.width, header.height, layout);
    // Bitmaps: 1 is black; as a grey sample with maxval 1, black is 0.
    const bool bitmap = header.encoding == Encoding::PlainBits || header.encoding == Encoding::RawBits;
    const SampleScale scale(bitmap ? 1 : header.maxval, sixteen);
    SampleWriter out(picture, scale);

    switch (header.encoding) {
        case Encoding::PlainBits:
            for (std::uint32_t y = 0; y < header.height; ++y) {
                for (std::uint32_t x = 0; x < header.width; ++x) {
                    text.skip_blanks_and_comments();
                    if (text.at_end()) truncated();
                    const std::uint8_t c = text.peek();
                    if (c != '0' && c != '1') throw DecodeError("invalid bit in the raster");
                    text.skip(1);
                    out.put(y, x, c == '0' ? 1 : 0);
                }
            }
            break;
        case Encoding::PlainSamples:
            for (std::uint32_t y = 0; y < header.height; ++y) {
                for (std::size_t i = 0; i < row_samples; ++i) out.put(y, i, text.number(MAX_MAXVAL, "sample"));
            }
            break;
        case Encoding::RawBits: {
            const std::size_t row_bytes = (std::size_t{header.width} + 7) / 8;
            const std::uint8_t* data = file.data() + text.position();
            for (std::uint32_t y = 0; y < header.height; ++y, data += row_bytes) {
                for (std::uint32_t x = 0; x < header.width; ++x) {
                    const bool black = (data[x / 8] >> (7 - x % 8) & 1) != 0;
                    out.put(y, x, black ? 0 : 1);
                }
            }
            break;
        }
        case Encoding::RawSamples: {
            const std::uint8_t* data = file.data() + text.position();
            for (std::uint32_t y = 0; y < header.height; ++y) {
                for (std::size_t i = 0; i < row_samples; ++i) {
                    if (sixteen) {
                        out.put(y, i, static_cast<std::uint64_t>(data[0] << 8 | data[1]));
                        data += 2;
                    } else {
                        out.put(y, i, *data++);
                    }
                }
            }
            break;
        }
    }
    return picture;
}

}  // namespace quantara
