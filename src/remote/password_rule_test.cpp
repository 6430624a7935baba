#include "remote/password_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik::remote {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(PasswordRule, CountsCharactersButLimitsBytes) {
    const std::string persian_letter = "\xD8\xB3"; // U+0633, two bytes
    struct Row {
        const char* name;
        std::string password;
        bool accepted;
    };
    const Row rows[] = {
        {"7 characters", "abcdefg", false},
        {"8 characters", "abcdefgh", true},
        {"4 Persian letters are 8 bytes but 4 characters", repeated(persian_letter, 4), false},
        {"8 Persian letters", repeated(persian_letter, 8), true},
        {"64 Persian letters are 128 bytes", repeated(persian_letter, 64), true},
        {"65 Persian letters are 130 bytes", repeated(persian_letter, 65), false},
        {"128 bytes of ASCII", std::string(128, 'a'), true},
        {"129 bytes of ASCII", std::string(129, 'a'), false},
        {"double quote", "abcd\"efgh", false},
        {"single quote", "'abcdefgh", false},
        {"quote at the end", "abcdefgh'", false},
        {"NUL could not be one argument", std::string("abcd\0efgh", 9), false},
        {"blanks, backslashes, shell characters", "a b\\c $(x) `y`;|&*", true},
        {"line breaks", "line one\nline two\r\n", true},
        {"overlong quote", "abcdefgh\xC0\xA2", false},
        {"overlong apostrophe",
         "\xC0\xA7"
         "abcdefgh",
         false},
        {"three-byte overlong quote",
         "abcd\xE0\x80\xA2"
         "efgh",
         false},
        {"lone continuation byte", "abcdefgh\x80", false},
        {"encoded surrogate", "abcdefgh\xED\xA0\x80", false},
        {"cut-off character", "abcdefgh\xD8", false},
        {"beyond U+10FFFF", "abcdefgh\xF4\x90\x80\x80", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(password_acceptable(row.password), row.accepted);
    }
}

} // namespace
} // namespace tovik::remote
