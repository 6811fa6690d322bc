/*
 * Builds the JSON text by appending alone. Opening a bracket, writing a key and writing a value
 * each call separate first, and after_value_ tells it whether a comma is due. Nesting is not
 * tracked, so callers must pair the brackets and give a key before each member's value.
 */
#include "json_writer.hpp"

namespace tolvane::tool {
namespace {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative
        // and pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

void JsonWriter::separate() {
    if (after_value_) text_ += ',';
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    text_ += bracket;
    after_value_ = false;
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    text_ += bracket;
    // The closed object or array is itself a value of the level around it, so what follows there
    // gets a comma.
    after_value_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    text_ += json_string(name);
    text_ += ':';
    after_value_ = false;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) { return value(json_string(text)); }

JsonWriter& JsonWriter::number(std::uint64_t whole) { return value(std::to_string(whole)); }

JsonWriter& JsonWriter::decimal(double real) { return value(std::to_string(real)); }

JsonWriter& JsonWriter::boolean(bool truth) { return value(truth ? "true" : "false"); }

JsonWriter& JsonWriter::value(std::string_view written) {
    separate();
    text_ += written;
    after_value_ = true;
    return *this;
}

}  // namespace tolvane::tool
