#include "manifest/label_glob.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik::manifest {
namespace {

struct MatchRow {
    const char* pattern;
    const char* label;
    bool matches;
};

TEST(LabelGlob, MatchesWholeLabelsWithCase) {
    const MatchRow rows[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "", false},
        {"tovik-battle-*", "tovik-battle-", true},
        {"tovik-battle-*", "tovik-battle-x", true},
        {"tovik-battle-*", "tovik-battle-a-b/c", true},
        {"tovik-battle-*", "tovik-battle", false},
        {"tovik-battle-*", "tovik-game", false},
        {"private-*", "private-7", true},
        {"private-*", "Private-7", false},
        {"private-*", "private-", true},
        {"private-*", "splash", false},
        {"*", "", true},
        {"*-*", "a-b-c", true},
        {"*x", "xxxxy", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "é", true}, // one character of two bytes
        {"w-??", "w-12", true},
        {"w-??", "w-1", false},
        {"[ab]", "a", true},
        {"[ab]", "b", true},
        {"[ab]", "c", false},
        {"[ab]", "A", false},
        {"[!ab]", "c", true},
        {"[!ab]", "a", false},
        {"[^ab]", "c", true},
        {"[^ab]", "b", false},
        {"[!ab]", "", false},
        {"tab-[0-9]", "tab-5", true},
        {"tab-[0-9]", "tab-x", false},
        {"[a-c-]", "-", true},
        {"[]]", "]", true},
        {"[*]", "*", true},
        {"[*]", "x", false},
        {"a/b", "a\\b", true},
        {"a\\b", "a/b", true},
        {"a/b", "a/b", true},
        {"a[/]b", "a\\b", true},
        {"a[!/]b", "a\\b", false},
        {"a?b", "a\\b", true},
    };
    for (const MatchRow& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " vs " + row.label);
        auto glob = LabelGlob::compile(row.pattern);
        ASSERT_TRUE(glob.ok()) << glob.error().text();
        EXPECT_EQ(glob->matches(row.label), row.matches);
        EXPECT_EQ(glob->source(), row.pattern);
    }
}

TEST(LabelGlob, RefusesMalformedPatterns) {
    const struct {
        const char* pattern;
        const char* error;
    } rows[] = {
        {"[ab", "invalid label pattern \"[ab\": \"[\" at 0 is not closed"},
        {"x-[", "invalid label pattern \"x-[\": \"[\" at 2 is not closed"},
        {"[]", "invalid label pattern \"[]\": \"[\" at 0 is not closed"},
        {"[!]", "invalid label pattern \"[!]\": \"[\" at 0 is not closed"},
        {"[z-a]", "invalid label pattern \"[z-a]\": range z-a is reversed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        auto glob = LabelGlob::compile(row.pattern);
        ASSERT_FALSE(glob.ok());
        EXPECT_EQ(glob.error().text(), row.error);
    }
}

TEST(LabelGlob, IllFormedBytesMatchOnlyThemselves) {
    auto glob = LabelGlob::compile("a\xff?");
    ASSERT_TRUE(glob.ok());
    EXPECT_TRUE(glob->matches("a\xff\xfe"));
    EXPECT_FALSE(glob->matches("a\xfe\xfe"));
    EXPECT_FALSE(glob->matches("a\xff"));
}

} // namespace
} // namespace tovik::manifest
