/*
 * Keeps the build record as text: a header line, then for each output an "output" line followed by
 * its "input" lines, with fields parted by tabs. format_build_record writes this form and
 * parse_build_record reads it, giving an empty record at the first thing that does not fit, so the
 * two must be changed together. The hashes stored in the record are computed here too, and records
 * already on disk match only while that computation stays the same.
 */
#include "build_record.hpp"

#include <charconv>
#include <optional>

namespace tolvane::tool {
namespace {

// Has to change when the form of the lines or the meaning of a hash changes: a record with another
// first line is read as empty.
constexpr std::string_view RECORD_HEADER = "tolvane build record 1";

// Paths cannot hold a tab or a line feed in the record's text: those, carriage returns and
// backslashes are written with a backslash.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the end, or before a letter not listed below, was not written by escaped:
        // the text is damaged.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

template <class T>
std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole field must be a number in range: "12x" and a value too big for T both give
    // nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string hex(std::uint64_t value) {
    char digits[17];
    const auto end = std::to_chars(digits, digits + 16, value, 16).ptr;
    return std::string(digits, end);
}

}  // namespace

std::string record_name(std::string_view project_name) {
    std::string name = ".";
    name += project_name;
    name += ".record";
    return name;
}

std::uint64_t content_hash(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const char c : bytes) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // the hash would differ between systems.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3;
    }
    return hash;
}

std::uint64_t command_signature(const std::vector<std::string>& words, std::string_view version) {
    std::string text(version);
    for (const std::string& word : words) {
        // The zero byte keeps the word boundaries in the hash: the words "ab", "c" and "a", "bc"
        // would otherwise give the same text.
        text += '\0';
        text += word;
    }
    return content_hash(text);
}

BuildRecord parse_build_record(std::string_view text) {
    BuildRecord record;
    RecordEntry* entry = nullptr;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Each line is written with a line feed at its end, so a rest without one is a record cut
        // short.
        if (end == std::string_view::npos) return {};
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != RECORD_HEADER) return {};
            first = false;
            continue;
        }
        const std::vector<std::string_view> fields = fields_of(line);
        if (fields[0] == "output" && fields.size() == 3) {
            const auto path = unescaped(fields[1]);
            const auto signature = number<std::uint64_t>(fields[2], 16);
            if (!path || !signature) return {};
            // The input lines that follow go to this entry; the pointer stays good because a map
            // does not move its elements when others are added.
            entry = &record[*path];
            *entry = RecordEntry{*signature, {}};
        } else if (fields[0] == "input" && fields.size() == 5 && entry != nullptr) {
            const auto path = unescaped(fields[1]);
            const auto size = number<std::uint64_t>(fields[2]);
            const auto modified = number<std::int64_t>(fields[3]);
            const auto hash = number<std::uint64_t>(fields[4], 16);
            if (!path || !size || !modified || !hash) return {};
            entry->inputs.push_back(InputStamp{*path, *size, *modified, *hash});
        } else {
            return {};
        }
    }
    return record;
}

std::string format_build_record(const BuildRecord& record) {
    std::string text(RECORD_HEADER);
    text += '\n';
    for (const auto& [output, entry] : record) {
        text += "output\t" + escaped(output) + '\t' + hex(entry.signature) + '\n';
        for (const InputStamp& input : entry.inputs) {
            text += "input\t" + escaped(input.path) + '\t' + std::to_string(input.size) + '\t' +
                    std::to_string(input.modified) + '\t' + hex(input.hash) + '\n';
        }
    }
    return text;
}

}  // namespace tolvane::tool
