/*
 * Checks the hand-off address helpers with tables of inputs and exact expected outputs. Each path
 * that safe_next_path returns is also resolved by the URL parser against a platform page, since
 * what counts is the origin a parser would reach and not the text alone. The encoding cases then
 * lead to whole session addresses.
 */
#include "shared_signin/handoff_url.h"

#include "url/url.h"

#include <gtest/gtest.h>

namespace tovik::signin {
namespace {

TEST(HandoffUrl, SafeNextPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://app.tovik.io/app/terminal?standalone=1&x=2", "/app/terminal?standalone=1&x=2"},
        {"  /app/terminal \t", "/app/terminal"},
        {"\xE2\x80\x83/app\xC2\xA0", "/app"},
        {"https://app.tovik.io", "/"},
        {"https://app.tovik.io?x=1", "/?x=1"},
        {"https://app.tovik.io#top", "/#top"},
        {"app/x", "/x"},
        {"//evil.example/x", "/evil.example/x"},
        {"///x", "/x"},
        {"///", "/"},
        {"https://app.tovik.io//evil.example/", "/evil.example/"},
        {"/a?next=https://evil.example/b", "/b"},
        {"", "/"},
        {"   ", "/"},
        // A URL parser reads a backslash as a slash and skips tabs and line breaks, so each of
        // these would otherwise name a host of its own.
        {"/\\evil.example/x", "/evil.example/x"},
        {"\\\\evil.example/x", "/x"},
        {"/\t/evil.example/x", "/evil.example/x"},
        {"/\n/evil.example/x", "/evil.example/x"},
        {"/\r\n/evil.example/x", "/evil.example/x"},
        {"/\\/\\evil.example", "/evil.example"},
        {"https://app.tovik.io/\\evil.example/x", "/evil.example/x"},
        {"https://app.tovik.io/\t\\/evil.example", "/evil.example"},
        {"ht\ttps://evil.example/x", "/x"},
        {"/a/\t\\b?c=\\d", "/a/\\b?c=\\d"},
        {"/\\", "/"},
        {"?\\evil.example", "/?\\evil.example"},
    };
    auto origin = url::parse("https://app.tovik.io/app/terminal?standalone=1");
    ASSERT_TRUE(origin);
    for (const auto& [address, path] : cases) {
        const std::string next = safe_next_path(address);
        EXPECT_EQ(next, path) << address;
        // Resolving as a relative reference shows what a matching string cannot:
        // "//evil.example/x" would leave the origin, "/evil.example/x" stays on it.
        auto resolved = url::parse(next, &origin.value());
        ASSERT_TRUE(resolved) << address;
        EXPECT_EQ(resolved->origin(), "https://app.tovik.io") << address << " -> " << next;
    }
}

TEST(HandoffUrl, PercentEncode) {
    // Encoding works byte by byte, so the two UTF-8 bytes of one letter give two escapes. The
    // percent sign is escaped as well, which keeps existing escapes from being read as such.
    const std::pair<std::string, std::string> cases[] = {
        {" ", "%20"},
        {"/", "%2F"},
        {"+", "%2B"},
        {"\xC3\xA9", "%C3%A9"},
        {"aZ09-._~", "aZ09-._~"},
        {"", ""},
        {"%\n", "%25%0A"},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(percent_encode(text), encoded) << text;
}

TEST(HandoffUrl, SessionUrlEscapesTicketAndNextWhole) {
    EXPECT_EQ(session_url("https://app.tovik.io", "tk_0123456789abcdef", "/app/terminal"),
              "https://app.tovik.io/api/sso/session?ticket=tk_0123456789abcdef"
              "&next=%2Fapp%2Fterminal");
    // The "&" and "=" inside the ticket must come out as %26 and %3D, or "b=c" would become a
    // parameter of its own.
    EXPECT_EQ(session_url("https://o.example", "a&b=c", "/x?y=1"),
              "https://o.example/api/sso/session?ticket=a%26b%3Dc&next=%2Fx%3Fy%3D1");
}

} // namespace
} // namespace tovik::signin
