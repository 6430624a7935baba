/*
 * Pins the encoder to known texts, then checks the length and freshness of drawn keys and the
 * comparison of whole keys. The draws use the system's real random source, so no key has a fixed
 * expected value.
 */
#include "window_shell/invoke_key.h"

#include <gtest/gtest.h>

#include <set>

namespace tovik::shell {
namespace {

TEST(InvokeKey, Z85MatchesTheReferenceVector) {
    const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(std::string_view(reinterpret_cast<const char*>(hello), sizeof hello)),
              "HelloWorld");
    EXPECT_EQ(z85_encode(std::string(4, '\0')), "00000");
    // The largest group, 4294967295, is 82 times 85 to the fourth power and a rest, so it starts
    // with "%", the character at position 82.
    EXPECT_EQ(z85_encode(std::string(4, '\xff')), "%nSc0");
}

TEST(InvokeKey, IsTwentyCharactersAndFreshEachDraw) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto key = draw_invoke_key();
        ASSERT_TRUE(key.ok());
        EXPECT_EQ(key->size(), 20u);
        seen.insert(*key);
    }
    // A set keeps equal keys once, so a single repeat among the 50 would make it smaller.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(InvokeKey, ComparesWholeKeys) {
    struct Row {
        std::string_view given;
        bool equal;
    };
    // The misfits differ in the last character, in the first, and in length by one either way, so
    // a comparison that looks at only a part of the key, or only at a common prefix, fails a row.
    const Row rows[] = {
        {"abcdefghij0123456789", true},   {"abcdefghij012345678X", false},
        {"Xbcdefghij0123456789", false},  {"abcdefghij012345678", false},
        {"abcdefghij01234567890", false}, {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(keys_equal("abcdefghij0123456789", row.given), row.equal);
    }
}

} // namespace
} // namespace tovik::shell
