/*
 * Packs a finished conversion into one binary string: a length, JSON text and two RGBA pictures of
 * equal size. One pass over the indices paints the result and counts the colours, then the JSON is
 * written, and last the parts are joined. A reader skips the JSON by its length and splits the
 * rest with the width and height given in it.
 */
#include "conversion_answer.hpp"

#include <array>
#include <cstdint>

#include "json_writer.hpp"
#include "palette.hpp"
#include "source_view.hpp"

namespace tolvane::tool {
namespace {

void write_window(JsonWriter& json, const quantara::Window& window) {
    json.begin_object();
    json.key("x").number(window.x).key("y").number(window.y);
    json.key("width").number(window.width).key("height").number(window.height);
    json.end_object();
}

}  // namespace

std::string conversion_answer(const CachedPicture& picture, const quantara::FinalPicture& final_picture,
                              const quantara::IndexBuffer& indices, const std::vector<std::string>& arguments) {
    // The reference: the final picture before quantizing, see-through where the result is.
    std::vector<std::uint8_t> reference = quantara::shown_picture(final_picture).pixels;
    // Widened before multiplying, so the product is worked out in size_t. The loop below trusts
    // `indices` to hold this many entries and `reference` four bytes for each.
    const std::size_t pixels = std::size_t{final_picture.width} * final_picture.height;
    std::vector<std::uint8_t> result(pixels * 4);
    std::array<std::uint64_t, 16> counts{};
    for (std::size_t i = 0; i < pixels; ++i) {
        // The mask keeps the index within the 16 counters, whatever the upper four bits hold.
        const std::uint8_t index = indices[i] & 0x0F;
        // See-through pixels are counted too, so the counts add up to width times height.
        ++counts[index];
        // Only alpha 0 counts as see-through. A reference pixel with alpha 128 gives a fully
        // opaque result pixel.
        const bool clear = reference[i * 4 + 3] == 0;
        const quantara::PaletteColour colour = quantara::PALETTE[index];
        result[i * 4] = colour.r;
        result[i * 4 + 1] = colour.g;
        result[i * 4 + 2] = colour.b;
        result[i * 4 + 3] = clear ? 0 : 255;
    }
    const quantara::Picture& stored = picture.picture.stored();
    // The stored size and the turn give the upright size, and the display scale is worked out from
    // that, not from the stored size.
    const quantara::Window upright = quantara::upright_window(stored.width(), stored.height(), picture.turn);
    const std::uint32_t upright_w = upright.width;
    const std::uint32_t upright_h = upright.height;
    JsonWriter json;
    json.begin_object();
    json.key("width").number(final_picture.width).key("height").number(final_picture.height);
    json.key("picture").number(picture.version);
    json.key("upright").begin_object();
    json.key("width").number(upright_w).key("height").number(upright_h);
    json.end_object();
    json.key("display_scale").decimal(source_view_scale(upright_w, upright_h));
    json.key("window");
    write_window(json, final_picture.window);
    json.key("inner");
    write_window(json, final_picture.inner);
    json.key("arguments").begin_array();
    for (const std::string& argument : arguments) json.string(argument);
    json.end_array();
    json.key("counts").begin_array();
    for (const std::uint64_t count : counts) json.number(count);
    json.end_array();
    json.end_object();
    const std::string& text = json.text();
    std::string answer;
    answer.reserve(4 + text.size() + reference.size() + result.size());
    // Lowest byte first: a JSON text of 300 bytes (0x012C) begins the answer with 2C 01 00 00. The
    // shift binds tighter than the mask.
    for (int shift = 0; shift < 32; shift += 8) answer += static_cast<char>(text.size() >> shift & 0xFF);
    answer += text;
    answer.append(reinterpret_cast<const char*>(reference.data()), reference.size());
    answer.append(reinterpret_cast<const char*>(result.data()), result.size());
    return answer;
}

}  // namespace tolvane::tool
