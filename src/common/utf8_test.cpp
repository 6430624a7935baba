/*
 * Checks the UTF-8 functions with two tables and one round trip. The first table feeds each input
 * to the decoder, then holds the well-formedness check to the same row, so the two must agree on
 * what is ill-formed. The second asks how many bytes at the end are worth keeping back. The last
 * test joins decoder and tail count the way a streaming reader would.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(Utf8Test, DecodeLossyReplacesEachMaximalIllFormedSubpart) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Bytes that fit their lead are replaced together: F0 9F 98 at the end gives one U+FFFD. In E0
    // 80 the 80 lies outside A0 to BF, so E0 and 80 are replaced one by one. The NUL row passes a
    // length because a plain literal would end at the NUL, and the literal before "A" is split
    // because the hex escape would take the A as a digit.
    const Row rows[] = {
        {"empty", "", ""},
        {"ascii", "plain text\n", "plain text\n"},
        {"nul byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three-byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"E0 then 80 cannot follow", "\xE0\x80", fffd + fffd},
        {"surrogate D800", "\xED\xA0\x80", fffd + fffd + fffd},
        {"truncated four-byte at end", "\xF0\x9F\x98", fffd},
        {"FF", "\xFF", fffd},
        {"truncated three-byte then ascii",
         "\xE2\x82"
         "A",
         fffd + "A"},
        {"overlong two-byte C0 80", "\xC0\x80", fffd + fffd},
        {"overlong two-byte C1 BF", "\xC1\xBF", fffd + fffd},
        {"overlong three-byte", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"overlong four-byte", "\xF0\x80\x80\xAF", repeat(fffd, 4)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", repeat(fffd, 4)},
        {"F5", "\xF5", fffd},
        {"F5 to FF each alone", "\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF", repeat(fffd, 11)},
        {"F5 with continuations", "\xF5\x80\x80", repeat(fffd, 3)},
        {"lone continuation", "a\x80z", "a" + fffd + "z"},
        {"truncated in the middle", "a\xF0\x9F\x98z\xE2\x82\xAC", "a" + fffd + "z\xE2\x82\xAC"},
        {"truncated two-byte before lead", "\xC3\xC3\xA9", fffd + "\xC3\xA9"},
        {"truncated before four-byte", "\xE2\x82\xF0\x9F\x98\x80", fffd + "\xF0\x9F\x98\x80"},
        {"truncated at end after text", "ok\xC3", "ok" + fffd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_utf8_lossy(row.input), row.expected);
        // Well-formed exactly when decoding leaves the bytes alone, also amid runs of ASCII.
        const bool well_formed = row.expected == row.input;
        EXPECT_EQ(is_well_formed_utf8(row.input), well_formed);
        // The 8 letters in front fill one word of the eight-byte ASCII step, so the row's bytes
        // begin the next word and must still be looked at one by one.
        EXPECT_EQ(is_well_formed_utf8("eight by" + row.input + "and nine."), well_formed);
    }
}

TEST(Utf8Test, IncompleteTailCountsOnlyPrefixesThatCanStillBecomeValid) {
    struct Row {
        const char* name;
        std::string input;
        std::size_t expected;
    };
    // A tail counts only while more bytes could complete it: E2 82 gives 2, but E0 80 gives 0
    // because no third byte can mend it.
    const Row rows[] = {
        {"empty", "", 0},
        {"ascii", "abc", 0},
        {"two of three after text", "abc\xE2\x82", 2},
        {"earlier invalid byte ignored", "\xFF\xE2\x82", 2},
        {"complete three-byte", "\xE2\x82\xAC", 0},
        {"already invalid after E0", "\xE0\x80", 0},
        {"three of four", "\xF0\x9F\x98", 3},
        {"one of four", "\xF0", 1},
        {"surrogate prefix", "\xED\xA0", 0},
        {"above U+10FFFF prefix", "\xF4\x90", 0},
        {"lead of two", "\xC3", 1},
        {"complete two-byte", "\xC3\xA9", 0},
        {"complete four-byte", "\xF0\x9F\x98\x80", 0},
        {"invalid lead", "\xFF", 0},
        {"overlong lead", "\xC0", 0},
        {"lone continuations", "\x80\x80\x80", 0},
        {"lead after a complete character", "\xC3\xA9\xE2", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(utf8_incomplete_tail(row.input), row.expected);
    }
}

TEST(Utf8Test, HoldingBackTheTailKeepsCharactersSplitAcrossReads) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // The text is 11 bytes, and splits 0 and 11 make one side empty. Split 4 leaves E2 at the end
    // of the first part, so one byte is carried over.
    for (std::size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        std::string first = text.substr(0, split);
        const std::size_t held = utf8_incomplete_tail(first);
        // Copied before the resize below cuts these bytes off.
        std::string carried = first.substr(first.size() - held);
        first.resize(first.size() - held);
        EXPECT_EQ(decode_utf8_lossy(first) + decode_utf8_lossy(carried + text.substr(split)), text);
    }
}

} // namespace
} // namespace tovik
