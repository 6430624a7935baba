/*
 * Feeds byte sequences to a Utf8StreamDecoder one read at a time and compares both the text
 * returned by each read and the number of bytes still held afterwards. The rows cover characters
 * split at different points, ill-formed bytes, and the two combined.
 */
#include "terminal/utf8_stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::terminal {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8StreamDecoder, HoldsBackOnlyAnUnfinishedCharacterAtTheEnd) {
    const struct {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> texts; // one per read
        // Held bytes are not flushed when the reads run out, so "ok" followed by E2 82 leaves 2
        // here and no U+FFFD in the text.
        std::size_t left_pending;
    } rows[] = {
        {"a euro sign split 1 + 2", {"\xE2", "\x82\xAC!"}, {"", "\xE2\x82\xAC!"}, 0},
        {"a euro sign split 2 + 1", {"a\xE2\x82", "\xAC"}, {"a", "\xE2\x82\xAC"}, 0},
        {"an emoji split 3 + 1", {"\xF0\x9F\x98", "\x80"}, {"", "\xF0\x9F\x98\x80"}, 0},
        {"an emoji in single bytes",
         {"\xF0", "\x9F", "\x98", "\x80"},
         {"", "", "", "\xF0\x9F\x98\x80"},
         0},
        {"FF", {"\xFF"}, {fffd}, 0},
        {"E0 80, an overlong start", {"\xE0\x80"}, {fffd + fffd}, 0},
        {"ED A0 80, a surrogate", {"\xED\xA0\x80"}, {fffd + fffd + fffd}, 0},
        // The invalid byte does not stop the split character from being held back.
        {"FF E2 82 then AC", {"\xFF\xE2\x82", "\xAC"}, {fffd, "\xE2\x82\xAC"}, 0},
        {"a lone continuation byte", {"a\x80"}, {"a" + fffd}, 0},
        {"a start byte cut short by ASCII", {"\xE2", "x"}, {"", fffd + "x"}, 0},
        {"an unfinished character at the end of the stream", {"ok\xE2\x82"}, {"ok"}, 2},
        {"F5 can never start a character", {"\xF5"}, {fffd}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new decoder per row, because bytes left pending by one row would otherwise join the
        // first read of the next.
        Utf8StreamDecoder decoder;
        std::vector<std::string> texts;
        for (const std::string& read : row.reads)
            texts.push_back(decoder.decode(read));
        EXPECT_EQ(texts, row.texts);
        EXPECT_EQ(decoder.pending_bytes(), row.left_pending);
    }
}

} // namespace
} // namespace tovik::terminal
