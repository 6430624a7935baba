/*
 * Checks the record's JSON text, the rules for its two texts, and the round trip from record to
 * text and back, all in memory on literal values.
 */
#include "shared_signin/shared_record.h"

#include <gtest/gtest.h>

namespace tovik::signin {
namespace {

// Exactly 16 bytes, the shortest token the rule accepts.
const std::string kToken16 = "abcdefghijklmnop";

TEST(SharedRecord, ToJsonKeepsFieldOrderAndWritesNoSpace) {
    // Built member by member, because make() stamps the current time and would leave no exact text
    // to compare with.
    SharedRecord record{1, "user_1-x", "a+b-c.d/e=f_g~h0123", -42};
    EXPECT_EQ(
        record.to_json(),
        R"({"v":1,"user_id":"user_1-x","refresh_token":"a+b-c.d/e=f_g~h0123","updated_at":-42})");
    record.updated_at = 1767225600123;
    EXPECT_EQ(
        record.to_json(),
        R"({"v":1,"user_id":"user_1-x","refresh_token":"a+b-c.d/e=f_g~h0123","updated_at":1767225600123})");
}

TEST(SharedRecord, MakeHoldsBothTextsToTheirRules) {
    struct Case {
        std::string user_id;
        std::string token;
        bool valid;
    };
    // Limits are tried on both sides: 64 and 65 bytes for the user id, 15 and 16, then 4096 and
    // 4097 for the token.
    const Case cases[] = {
        {"u", kToken16, true},
        {std::string(64, 'a'), kToken16, true},
        {std::string(65, 'a'), kToken16, false},
        {"", kToken16, false},
        {"user.name", kToken16, false},
        {" user", kToken16, false},
        {"u", std::string(15, 'a'), false},
        {"u", std::string(4096, 'a'), true},
        {"u", std::string(4097, 'a'), false},
        {"u", "abcdefgh ijklmnop", false},
        {"u", "abcdefgh%ijklmnop", false},
        {"u", "abcdefgh\xC3\xA9ijklmnop", false},
        {"u", "+-./=_~0123456789AZaz", true},
    };
    for (const auto& c : cases) {
        auto record = SharedRecord::make(c.user_id, c.token);
        EXPECT_EQ(record.has_value(), c.valid) << c.user_id << " / " << c.token;
        if (record) {
            EXPECT_EQ(record->v, 1);
            EXPECT_EQ(record->user_id, c.user_id);
            EXPECT_EQ(record->refresh_token, c.token);
            // A stamp in seconds, about 1.7 billion, would fall far below this floor, so the unit
            // is checked too.
            EXPECT_GT(record->updated_at, 1700000000000);
        }
    }
}

TEST(SharedRecord, TokenBadCharOfTheEmptyTextIsFalse) {
    EXPECT_FALSE(token_has_bad_char(""));
    EXPECT_TRUE(token_has_bad_char("a\nb"));
}

TEST(SharedRecord, DecodeReadsWhatToJsonWrote) {
    SharedRecord record{1, "u-1", kToken16, 1767225600000};
    // An empty optional never equals a record, so a failed decode fails here as well.
    EXPECT_EQ(decode_stored_record(record.to_json()), record);
}

} // namespace
} // namespace tovik::signin
