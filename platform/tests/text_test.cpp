/*
 * Tables of byte strings check UTF-8 validation, character counts, quoting, printability and
 * conversion to and from UTF-16. quote_bytes is tested here and also labels the failures of other
 * tests, since their inputs may not be text. Conversion is looser than validation: a lone
 * surrogate becomes three bytes that is_valid_utf8 refuses but utf16_from_utf8 turns back, while
 * other malformed bytes become U+FFFD.
 */
#include <gtest/gtest.h>

#include "text.hpp"

namespace tolvane {
namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsTheRest) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9t\xC3\xA9", true},          // été
        {"\xE2\x82\xAC", true},               // euro sign
        {"\xF0\x9F\x98\x80", true},           // U+1F600
        {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
        {"\xFF", false},                      // never valid
        {"\x80", false},                      // stray continuation
        {"\xC3", false},                      // cut short
        {"\xC0\xAF", false},                  // overlong slash
        {"\xE0\x80\xAF", false},              // overlong
        {"\xED\xA0\x80", false},              // surrogate
        {"\xF4\x90\x80\x80", false},          // past U+10FFFF
        {"ok\xE2\x82", false},                // cut short at the end
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << quote_bytes(c.bytes);
}

TEST(Utf8, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_length("A.TXT"), 5u);
    // Three characters of two bytes each: six bytes, counted as 3.
    EXPECT_EQ(utf8_length("\xC3\xA9\xC3\xA9\xC3\xA9"), 3u);
}

TEST(QuoteBytes, EscapesOnlyWhatIsNotText) {
    EXPECT_EQ(quote_bytes("abc"), "\"abc\"");
    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one.
    EXPECT_EQ(quote_bytes("a\xFF" "b"), "\"a\\xFFb\"");
    EXPECT_EQ(quote_bytes("\xC3\xA9"), "\"\xC3\xA9\"");
    // Quote, backslash and newline get their short escapes, and the control character 0x01 is
    // written as \x01.
    EXPECT_EQ(quote_bytes("q\"\\\n\x01"), "\"q\\\"\\\\\\n\\x01\"");
    // C1 controls are valid UTF-8 but must not reach a terminal as they are.
    EXPECT_EQ(quote_bytes("a\xC2\x9B" "1m\xC2\x80\xC2\xA0"), "\"a\\u009B1m\\u0080\xC2\xA0\"");
}

TEST(Text, PrintableTextIsUtf8WithoutControlCharacters) {
    // The last two are a no-break space and U+202E, which reverses the direction of text. Neither
    // is a control character, so both pass.
    for (const char* text : {"", "A.TXT", "caf\xC3\xA9", "\xC2\xA0", "\xE2\x80\xAE"}) {
        EXPECT_TRUE(is_printable_text(text)) << quote_bytes(text);
    }
    // Besides the ASCII controls and DEL, this refuses U+0085 and U+009F, which are well-formed
    // UTF-8, and a final byte that is not UTF-8 at all.
    for (const char* text : {"a\nb", "\x1B[2J", "\x7F", "\xC2\x85", "\xC2\x9F", "caf\xE9"}) {
        EXPECT_FALSE(is_printable_text(text)) << quote_bytes(text);
    }
}

// Windows file names may hold lone surrogates, so the conversion must lose nothing: 0xD800 becomes
// ED A0 80 and comes back as 0xD800.
TEST(Utf16, ConvertsBothWaysAndKeepsLoneSurrogatesAsTheirOwnBytes) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
        bool valid_utf8;
    };
    const Case cases[] = {
        {u"", "", true},
        {u"plain", "plain", true},
        {u"\u00F1and\u00FA", "\xC3\xB1" "and\xC3\xBA", true},          // ñandú
        {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC", true},          // 日本
        {u"\U0001F600", "\xF0\x9F\x98\x80", true},                    // a pair
        {u"a\xD800" u"b", "a\xED\xA0\x80" "b", false},                 // lone high surrogate
        {u"\xDFFF", "\xED\xBF\xBF", false},                            // lone low surrogate
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", false},        // a pair the wrong way round
    };
    for (const Case& c : cases) {
        const std::string utf8 = utf8_from_utf16(c.utf16);
        EXPECT_EQ(utf8, c.utf8) << quote_bytes(c.utf8);
        EXPECT_EQ(is_valid_utf8(utf8), c.valid_utf8) << quote_bytes(c.utf8);
        EXPECT_TRUE(utf16_from_utf8(utf8) == c.utf16) << quote_bytes(c.utf8);
    }
    // Since those three bytes are not valid UTF-8, they are quoted one by one.
    EXPECT_EQ(quote_bytes(utf8_from_utf16(u"x\xD800")), "\"x\\xED\\xA0\\x80\"");
}

// A sequence cut short gives one replacement character, while C0 AF gives two, one for each byte.
// Valid text around them is kept.
TEST(Utf16, BytesThatAreNotTextBecomeReplacementCharacters) {
    EXPECT_TRUE(utf16_from_utf8("a\xFF" "b") == u"a\xFFFD" "b");
    EXPECT_TRUE(utf16_from_utf8("\xC3") == u"\xFFFD");
    EXPECT_TRUE(utf16_from_utf8("\xC0\xAF") == u"\xFFFD\xFFFD");
}

}  // namespace
}  // namespace tolvane
