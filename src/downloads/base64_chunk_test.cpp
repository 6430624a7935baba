#include "downloads/base64_chunk.h"

#include "downloads/testing/base64_encode.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik::downloads {
namespace {

struct DecodeCase {
    std::string text;
    std::string bytes; // expected bytes when `ok`
    bool ok;
};

TEST(Base64ChunkTest, DecodesSkipsAndStopsByTheTable) {
    using namespace std::string_literals;
    const DecodeCase cases[] = {
        {"", "", true},
        {"QUJD", "ABC", true},
        {"QUJDR", "ABC", true},                  // a lone last character adds nothing
        {"QUJD=anything, even !!", "ABC", true}, // unchecked after the first "="
        {"QU=JD", "A", true},                    // padding in the middle ends the text there
        {"QUI=", "AB", true},
        {" Q\tU\r\nJ D ", "ABC", true}, // the four skipped characters, anywhere
        {"//79", "\xff\xfe\xfd", true},
        {"+/+/", "\xfb\xff\xbf", true},
        {"AAAA", "\0\0\0"s, true},
        {"QU-D", "", false}, // URL-safe alphabet
        {"QU_D", "", false},
        {"QU\fJD", "", false}, // form feed is not skipped
        {"QU\vJD", "", false},
        {"QUJD\x80", "", false},
        {"QU\0JD"s, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        auto decoded = decode_base64(c.text);
        ASSERT_EQ(decoded.ok(), c.ok);
        if (c.ok)
            EXPECT_EQ(*decoded, c.bytes);
        else
            EXPECT_EQ(decoded.error().text(), "bad base64");
    }
}

TEST(Base64ChunkTest, RoundTripsEveryByteValue) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    for (std::size_t length : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
        auto decoded = decode_base64(testing::encode_base64(bytes.substr(0, length)));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, bytes.substr(0, length));
    }
}

// Long runs go four characters at a time, anything else one at a time: a skipped character, an
// "=" or a bad byte at every offset from a group's start must be met where it stands.
TEST(Base64ChunkTest, SkippedPaddingAndBadCharactersAtEveryOffsetOfALongText) {
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i * 7 + 3));
    const std::string text = testing::encode_base64(bytes);
    for (std::size_t at = 0; at < 16; ++at) {
        SCOPED_TRACE(at);
        std::string spaced = text;
        spaced.insert(at, "\r\n");
        spaced.insert(at + 9, " ");
        auto decoded = decode_base64(spaced);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, bytes);

        // Everything after the first "=" is left, so the bytes are those of the characters
        // before it.
        auto cut = decode_base64(text.substr(0, at) + "=" + text.substr(at));
        ASSERT_TRUE(cut.ok());
        EXPECT_EQ(*cut, bytes.substr(0, at * 6 / 8));

        std::string bad = text;
        bad[at + 40] = '-';
        EXPECT_FALSE(decode_base64(bad).ok());
    }
}

} // namespace
} // namespace tovik::downloads
