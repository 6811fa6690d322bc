/*
 * Checks, escapes and converts text between UTF-8 and UTF-16. utf8_sequence_length holds the rules
 * of well-formed UTF-8; the validity and printability checks, quote_bytes and utf16_from_utf8 walk
 * their input with it, one sequence at a time. A length of 0 makes the checks fail, while
 * quote_bytes and utf16_from_utf8 step over the bad input and go on.
 */
#include "text.hpp"

#include <array>

namespace tolvane {

std::size_t utf8_sequence_length(std::string_view text) noexcept {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of U+0000 to U+007F.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // With 0xE0 a second byte below 0xA0 would encode less than U+0800, which fits in two
        // bytes.
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // This must come before the reads below, which would otherwise pass the end of a sequence cut
    // short.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

namespace {

// Whether `text` starts with the two-byte form of U+0080 to U+009F.
bool is_c1_control(std::string_view text) noexcept {
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
           static_cast<unsigned char>(text[1]) >= 0x80 && static_cast<unsigned char>(text[1]) <= 0x9F;
}

}  // namespace

bool is_printable_text(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        const auto first = static_cast<unsigned char>(text[0]);
        if (length == 0 || (length == 1 && (first < 0x20 || first == 0x7F)) || is_c1_control(text)) return false;
        text.remove_prefix(length);
    }
    return true;
}

bool is_valid_utf8(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t length = utf8_sequence_length(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::size_t utf8_length(std::string_view text) noexcept {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts
        // once, by its lead byte: C3 A9 adds 1.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string quote_bytes(std::string_view bytes) {
    static constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string out = "\"";
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence_length(bytes);
        const auto first = static_cast<unsigned char>(bytes[0]);
        if (length == 2 && is_c1_control(bytes)) {
            // U+0080 to U+009F: control characters that some terminals act on.
            const auto second = static_cast<unsigned char>(bytes[1]);
            out += "\\u00";
            out += HEX[second >> 4];
            out += HEX[second & 0xF];
            bytes.remove_prefix(2);
            continue;
        }
        if (length > 1) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // What remains is ASCII or a byte that starts no sequence. Taking a single byte lets the
        // next round find valid text right behind a bad one: E2 41 shows as \xE2A.
        bytes.remove_prefix(1);
        switch (first) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (first >= 0x20 && first < 0x7F) {
                    out += static_cast<char>(first);
                } else {
                    out += "\\x";
                    out += HEX[first >> 4];
                    out += HEX[first & 0xF];
                }
        }
    }
    out += '"';
    return out;
}

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto put = [&](unsigned value) { out += static_cast<char>(value); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. A half without its partner skips this and is written below in three bytes.
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned>(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes become one unit, four bytes become two.
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])); };
    while (!text.empty()) {
        std::size_t length = utf8_sequence_length(text);
        // utf8_sequence_length rejects these forms, so they are recognized here, with the size
        // checked before the bytes are read.
        const bool surrogate = length == 0 && text.size() >= 3 && byte(0) == 0xED && byte(1) >= 0xA0 &&
                               byte(1) <= 0xBF && byte(2) >= 0x80 && byte(2) <= 0xBF;
        if (surrogate) length = 3;
        // Stays in place when the length is 0, as no branch below then applies.
        unsigned code = 0xFFFD;
        if (length == 1) {
            code = byte(0);
        } else if (length == 2) {
            code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        } else if (length == 3) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC. ED A0 80 gives 0xD800, a surrogate
            // that goes out as one unit.
            code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        } else if (length == 4) {
            code = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        }
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        // A bad byte is passed alone, so the loop advances and each such byte yields its own
        // U+FFFD.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

}  // namespace tolvane
