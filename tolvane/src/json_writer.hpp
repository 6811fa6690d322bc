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
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The name of the object's next member.
    JsonWriter& key(std::string_view name);
    // Quotes and backslashes escaped, control characters as \u00XX, every other byte as it is.
    JsonWriter& string(std::string_view text);
    JsonWriter& number(std::uint64_t value);
    // With six decimals.
    JsonWriter& decimal(double value);
    JsonWriter& boolean(bool value);

    const std::string& text() const noexcept { return text_; }

private:
    // A comma when a value came before at this level.
    void separate();
    std::string text_;
    bool after_value_ = false;
};

}  // namespace tolvane::tool
