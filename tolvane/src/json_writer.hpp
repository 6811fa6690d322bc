// A small JSON writer for the studio's answers: members and elements written in order, the commas
// between them placed by the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::tool {

// A JSON text being written from its first character to its last.
class JsonWriter {
public:
    JsonWriter& begin_object() { return open('{'); }
    JsonWriter& end_object() { return close('}'); }
    JsonWriter& begin_array() { return open('['); }
    JsonWriter& end_array() { return close(']'); }
    // The name of the object's next member.
    JsonWriter& key(std::string_view name);
    // Quotes and backslashes escaped, control characters as \u00XX, every other byte as it is.
    JsonWriter& string(std::string_view text);
    JsonWriter& number(std::uint64_t whole);
    // With six decimals.
    JsonWriter& decimal(double real);
    JsonWriter& boolean(bool truth);

    const std::string& text() const noexcept { return text_; }

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    // A value as it is written.
    JsonWriter& value(std::string_view written);
    // A comma when a value came before at this level.
    void separate();
    std::string text_;
    bool after_value_ = false;
};

}  // namespace tolvane::tool
