/*
 * Unit tests for the JSON helpers: typed member lookup, UTF-8 validation, parsing that keeps
 * escaped NULs visible as invalid text, and the JsonEscape round trip.
 */
#include "core/util/Json.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(JsonLookup, FirstMemberWinsAndWrongTypeIsAbsent) {
    JsonPtr o(
        cJSON_Parse(R"({"iden":7,"iden":"b","q":12.9,"n":-3.5,"big":1e300,"flag":true,"s":"x",)"
                    R"("list":["a",1,"b"],"nums":[1,"x",2.7]})"));
    ASSERT_TRUE(o);
    // Lookup takes only the first member of a name; a wrong type makes it absent rather than
    // falling through to "b".
    EXPECT_FALSE(JsonString(o.get(), "iden"));  // the first one is a number
    // Numbers are truncated toward zero and clamped, so 12.9 gives 12 and 1e300 gives INT_MAX.
    EXPECT_EQ(JsonInt(o.get(), "q"), 12);
    EXPECT_EQ(JsonInt(o.get(), "n"), -3);
    EXPECT_EQ(JsonInt(o.get(), "big"), INT_MAX);
    EXPECT_EQ(JsonBool(o.get(), "flag"), true);
    EXPECT_FALSE(JsonBool(o.get(), "s"));
    EXPECT_FALSE(JsonInt(o.get(), "missing"));
    // The array helpers skip elements of the wrong type instead of failing the whole array.
    EXPECT_EQ(JsonStringArray(o.get(), "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(JsonIntArray(o.get(), "nums"), (std::vector<int>{1, 2}));
    EXPECT_FALSE(JsonStringArray(o.get(), "s"));
}

TEST(JsonText, Utf8Bounds) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xE6\x89\xAB\xE6\x8F\x8F", true},  // two CJK
        {"\xF0\x9F\x98\x80", true},          // U+1F600
        {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"\xE0\x9F\xBF", false},             // overlong
        {"\xED\xBF\xBF", false},             // surrogate
        {"\xE6\x89", false},                 // cut short
        {"\xE6\x41\xAB", false},             // broken continuation
        {"\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(JsonText, NulEscapeIsKeptAsInvalidTextAndEscapedBackslashIsNot) {
    JsonPtr nul = ParseJsonKeepingNul(R"({"a":"x\u0000y","b":"\"\u0000"})");
    ASSERT_TRUE(nul);
    // An escaped NUL is stored as byte 0xFF, which is not valid UTF-8, so JsonTextValid reports
    // the value invalid.
    EXPECT_EQ(JsonString(nul.get(), "a"), "x\xFFy");
    EXPECT_FALSE(JsonTextValid(nul.get()));
    JsonPtr text = ParseJsonKeepingNul(R"({"a":"x\\u0000y"} "\u0000")");
    ASSERT_TRUE(text);
    EXPECT_EQ(JsonString(text.get(), "a"), "x\\u0000y");
    EXPECT_TRUE(JsonTextValid(text.get()));
}

TEST(JsonText, EscapedTextParsesBackToItself) {
    // Covers the quote, backslash, slash, the controls, a multibyte character and DEL.
    const std::string text = "a\"b\\c/\n\r\t\x01\x1f \xE4\xB8\xAD\x7f";
    JsonPtr parsed = ParseJsonKeepingNul("[\"" + JsonEscape(text) + "\"]");
    ASSERT_TRUE(cJSON_IsArray(parsed.get()));
    EXPECT_EQ(cJSON_GetArrayItem(parsed.get(), 0)->valuestring, text);
    EXPECT_EQ(JsonEscape("\x01\""), "\\u0001\\\"");
}

}  // namespace
