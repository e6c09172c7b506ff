// Texts that may not be UTF-8 (a description typed in another code page, a hand-edited console
// name): each piece that is not is one replacement, as JSON writers count them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plantlink/utf8.h"

namespace dalmora {
namespace {

// Collects every code point forEachCodePoint reports for text, in order, so a whole decode is
// checked with one EXPECT_EQ and each replaced piece shows up as kNotUtf8.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> all;
    forEachCodePoint(text, [&all](char32_t c) { all.push_back(c); });
    return all;
}

TEST(Utf8, eachPieceThatIsNotUtf8IsOneReplacement) {
    // X keeps the rows short: each X in an expected vector stands for exactly one piece the
    // decoder replaced.
    constexpr char32_t X = kNotUtf8;
    struct Row {
        const char* name;
        std::string text;
        std::vector<char32_t> expected;
    };
    const std::vector<Row> rows{
        {"ASCII", "A1", {U'A', U'1'}},
        {"two, three and four bytes", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\xA5", {U'\u00FC', U'\u20AC', U'\U0001F525'}},
        {"Latin-1 degree sign", "\xB0" "C", {X, U'C'}},
        {"a start broken off by the next byte counts once", "\xE7\x80{", {X, U'{'}},
        {"a start broken off by another start", "\xE7\xE7\x80\x80", {X, U'\u7000'}},
        {"cut short at the end", "a\xF0\x9F\x94", {U'a', X}},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", {X, X, X, X, X}},
        {"a surrogate", "\xED\xA0\x80", {X, X, X}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {X, X, X, X}},
        {"the highest code point", "\xF4\x8F\xBF\xBF", {U'\U0010FFFF'}},
        {"a NUL is a character", std::string("a\0b", 3), {U'a', 0, U'b'}},
    };
    // row.name goes into the failure message, so a mismatch names its row.
    for (const Row& row : rows) EXPECT_EQ(codePoints(row.text), row.expected) << row.name;
    // isUtf8 answers for a whole text at once: true for the literal word, false once a single
    // stray byte stands in it.
    EXPECT_TRUE(isUtf8("Büro"));
    EXPECT_FALSE(isUtf8("B\xFCro"));
    std::string written;
    // appendUtf8 adds to written rather than replacing it, so the four calls build one string: "a"
    // followed by the same bytes as the second row's text.
    for (const char32_t c : {U'a', U'\u00FC', U'\u20AC', U'\U0001F525'}) appendUtf8(written, c);
    EXPECT_EQ(written, "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\xA5");
}

}  // namespace
}  // namespace dalmora
