/*
 * Trims a table of inputs, some with white space to drop and some with similar bytes that must
 * stay, and compares the results byte for byte.
 */
#include "common/unicode_trim.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik {
namespace {

TEST(UnicodeTrimTest, TrimsWhiteSpaceCharactersAtBothEndsOnly) {
    struct Row {
        const char* name;
        // Built from a literal, so a row's text would stop at its first zero byte.
        std::string input;
        std::string expected;
    };
    // Rows such as C3 A0 share only their last byte with a white-space sequence (C2 A0) and stay
    // whole, since a sequence must match in full. In the ill-formed row both spaces go, but the
    // lone 0x80 matches nothing and stays.
    const Row rows[] = {
        {"empty", "", ""},
        {"only ascii spaces", " \t\r\n\v\f", ""},
        {"ascii around", "  a b \n", "a b"},
        {"inner space kept", "a \xE3\x80\x80 b", "a \xE3\x80\x80 b"},
        {"NEL", "\xC2\x85x\xC2\x85", "x"},
        {"no-break space", "\xC2\xA0x\xC2\xA0", "x"},
        {"ogham space mark", "\xE1\x9A\x80x", "x"},
        {"en quad", "\xE2\x80\x80x", "x"},
        {"hair space", "x\xE2\x80\x8A", "x"},
        {"line and paragraph separators", "\xE2\x80\xA8x\xE2\x80\xA9", "x"},
        {"narrow no-break space", "\xE2\x80\xAFx", "x"},
        {"medium mathematical space", "x\xE2\x81\x9F", "x"},
        {"ideographic space", "\xE3\x80\x80x\xE3\x80\x80", "x"},
        {"mixed run", " \xE3\x80\x80\t\xC2\xA0x\xE2\x80\x83 \xE2\x80\xA8", "x"},
        {"zero width space kept", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
        {"byte order mark kept", "\xEF\xBB\xBFx\xEF\xBB\xBF", "\xEF\xBB\xBFx\xEF\xBB\xBF"},
        {"U+200C kept", "x\xE2\x80\x8C", "x\xE2\x80\x8C"},
        {"non-space ending in 0x80 kept", "x\xE2\x82\x80", "x\xE2\x82\x80"},
        {"non-space ending in 0xA0 kept", "x\xC3\xA0", "x\xC3\xA0"},
        {"non-space ending in 0x85 kept", "x\xC3\x85", "x\xC3\x85"},
        {"ill-formed tail kept", " x\x80 ", "x\x80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(trim_unicode_whitespace(row.input), row.expected);
    }
}

} // namespace
} // namespace tovik
