/*
 * Checks JsonString against a table of byte strings: characters that JSON must escape, valid UTF-8
 * that passes unchanged, and bytes that form no valid sequence, which come out as the Latin-1
 * characters of the same value.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/Json.h"

namespace {

using namespace std::string_literals;

TEST(JsonString, EscapesAndKeepsTheOutputValidUtf8) {
    // Bytes of a refused sequence are converted one by one: c0 af becomes c3 80 c2 af. The s
    // suffix keeps a zero byte from ending the text.
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {"\x01\x1f\x7f"s, "\"\\u0001\\u001f\\u007f\""},
        {"a\0b"s, "\"a\\u0000b\""},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\""},
        {"Caf\xe9", "\"Caf\xc3\xa9\""},                         // a lone Latin-1 byte
        {"\xc3", "\"\xc3\x83\""},                               // sequence cut by the end
        {"\xe2\x82", "\"\xc3\xa2\xc2\x82\""},
        {"\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},                   // overlong form
        {"\xed\xa0\x80", "\"\xc3\xad\xc2\xa0\xc2\x80\""},       // surrogate
        {"\xf4\x90\x80\x80", "\"\xc3\xb4\xc2\x90\xc2\x80\xc2\x80\""},  // beyond U+10FFFF
        {"\x82\x60", "\"\xc2\x82`\""},                          // Shift-JIS bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

}  // namespace
