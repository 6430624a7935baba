#include "manifest/url_pattern.h"

#include "common/build_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::manifest {
namespace {

const std::string panel(settings::panel_host);
const std::string globe(settings::globe_host);
const std::string domain(settings::platform_domain);

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct TestRow {
    std::string pattern;
    std::string url;
    bool accepted;
};

TEST(UrlPattern, TestsAddressesComponentByComponent) {
    const std::string panel_pattern = "https://" + panel;
    const std::string domain_pattern = "https://*." + domain;
    const std::vector<TestRow> rows = {
        {panel_pattern, "https://" + panel, true},
        {panel_pattern, "https://" + panel + "/", true},
        {panel_pattern, "https://" + panel + ":443/", true}, // the parser drops the default port
        {panel_pattern, "https://" + panel + ":8443/", false},
        {panel_pattern, "http://" + panel + "/", false},
        {panel_pattern, "wss://" + panel + "/", false},
        {panel_pattern, "https://" + upper(panel) + "/", true},
        {panel_pattern, "https://user:secret@" + panel + "/", true},
        {panel_pattern, "https://" + panel + "/app/terminal?standalone=1&sv=1#top", true},
        {panel_pattern, "https://" + panel + ".evil.com/", false},
        {panel_pattern, "https://x" + panel + "/", false},
        {panel_pattern, "https://sub." + panel + "/", false},
        {"https://" + globe, "https://" + globe + "/globe?x=1", true},
        {"https://" + globe, "https://" + panel + "/", false},
        {domain_pattern, "https://a.b." + domain + "/deep/path?q#f", true},
        {domain_pattern, "https://" + panel + "/", panel.ends_with("." + domain)},
        {domain_pattern, "https://" + upper("sub." + domain) + "/", true},
        {domain_pattern, "https://" + domain + "/", false},
        {domain_pattern, "https://x" + domain + "/", false},
        {domain_pattern, "https://sub." + domain + ".evil.com/", false},
        {domain_pattern, "https://" + domain + ".evil.com/", false},
        {domain_pattern, "https://sub." + domain + ":8443/", false},
        {domain_pattern, "http://sub." + domain + "/", false},
        {"https://:sub." + domain, "https://one." + domain + "/", true},
        {"https://:sub." + domain, "https://two.one." + domain + "/", false},
        {"https://x.io/app/:id", "https://x.io/app/7", true},
        {"https://x.io/app/:id", "https://x.io/app/7/8", false},
        {"https://x.io/app/:id", "https://x.io/app/", false},
        {"https://x.io/app/*", "https://x.io/app/7/8?q", true},
        {"https://x.io/app", "https://x.io/app", true},
        {"https://x.io/app", "https://x.io/app/", false},
        {"https://x.io/?lang=en", "https://x.io/any/path?lang=en", true},
        {"https://x.io/?lang=en", "https://x.io/?lang=de", false},
        {"https://x.io#top", "https://x.io/p?q#top", true},
        {"https://x.io#top", "https://x.io/p#bottom", false},
        {"https://x.io:*", "https://x.io:8443/", true},
        {"https://x.io:8443", "https://x.io:8443/", true},
        {"https://x.io:8443", "https://x.io/", false},
        {"*://x.io", "http://x.io/", true},
        {"*://x.io", "https://y.io/", false},
        {"https://alice@x.io", "https://alice@x.io/", true},
        {"https://alice@x.io", "https://bob@x.io/", false},
        {"http://127.1", "http://127.0.0.1/", true},
        {"https://[::1]", "https://[0:0::1]/", true},
        {"https://x.io/a b", "https://x.io/a%20b", true},
    };
    for (const TestRow& row : rows) {
        SCOPED_TRACE(row.pattern + " vs " + row.url);
        auto pattern = UrlPattern::compile(row.pattern);
        ASSERT_TRUE(pattern.ok()) << pattern.error().text();
        auto url = url::parse(row.url);
        ASSERT_TRUE(url.ok()) << url.error().text();
        EXPECT_EQ(pattern->test(*url), row.accepted);
        EXPECT_EQ(pattern->source(), row.pattern);
    }
}

TEST(UrlPattern, CompletesAndCanonicalisesComponents) {
    struct Row {
        std::string pattern;
        std::vector<std::string> components; // protocol .. hash
    };
    const std::vector<Row> rows = {
        {"https://" + panel, {"https", "*", "*", panel, "", "*", "*", "*"}},
        {"https://*." + domain, {"https", "*", "*", "*." + domain, "", "*", "*", "*"}},
        {"HTTPS://X.IO:443/", {"https", "*", "*", "x.io", "", "*", "*", "*"}},
        {"https://x.io:08443/app/:id/x?q=1#top",
         {"https", "*", "*", "x.io", "8443", "/app/:id/x", "q=1", "top"}},
        {"https://x.io/?#", {"https", "*", "*", "x.io", "", "*", "*", "*"}},
        {"https://x.io/a b", {"https", "*", "*", "x.io", "", "/a%20b", "*", "*"}},
        {"https://u:1@x.io", {"https", "u", "1", "x.io", "", "*", "*", "*"}},
        // ":p" reads as a named group, as the standard tokenizes it; escaped, it separates.
        {"https://u:p@x.io", {"https", "u:p", "*", "x.io", "", "*", "*", "*"}},
        {"https://u\\:p@x.io", {"https", "u", "p", "x.io", "", "*", "*", "*"}},
        {"http://127.1", {"http", "*", "*", "127.0.0.1", "", "*", "*", "*"}},
        {"https://x.io/a\\*", {"https", "*", "*", "x.io", "", "/a\\*", "*", "*"}},
    };
    const UrlComponent order[] = {UrlComponent::Protocol, UrlComponent::Username,
                                  UrlComponent::Password, UrlComponent::Hostname,
                                  UrlComponent::Port,     UrlComponent::Pathname,
                                  UrlComponent::Search,   UrlComponent::Hash};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        auto pattern = UrlPattern::compile(row.pattern);
        ASSERT_TRUE(pattern.ok()) << pattern.error().text();
        std::vector<std::string> got;
        for (UrlComponent c : order)
            got.push_back(pattern->component(c));
        EXPECT_EQ(got, row.components);
    }
}

TEST(UrlPattern, RefusesWhatItCannotHonour) {
    const struct {
        const char* pattern;
        const char* reason;
    } rows[] = {
        {"https://(a|b).x", "regexp groups \"(...)\" are not supported"},
        {"https://x/:id(\\d+)", "regexp groups \"(...)\" are not supported"},
        {"https://{a}.x", "\"{...}\" groups are not supported"},
        {"https://x/{a}?", "\"{...}\" groups are not supported"},
        {"https://[", "invalid hostname \"[\""},
        {"https://a b.x", "invalid hostname \"a b.x\""},
        {"https://x/:id?", "modifier \"?\" after \":id\" is not supported"},
        {"https://x/:id+", "modifier \"+\" after \":id\" is not supported"},
        {"https://x/*+", "modifier \"+\" after \"*\" is not supported"},
        {"https://x/**", "modifier \"*\" after \"*\" is not supported"},
        {"https://x/a+", "\"+\" follows no group; write \"\\+\" for the character itself"},
        {"https://x/:a/:a", "group name \":a\" is used twice"},
        {"https://*.x y.io", "host text \".x y.io\" must be ASCII letters, digits, \"-\", \".\" or "
                             "\"_\""},
        {"https://x.io:80a", "invalid port text \"80a\""},
        {"https://x.io:70000", "invalid port \"70000\""},
        {"ht tp://x.io", "invalid scheme text \"ht tp\""},
        {"1http://x.io", "invalid scheme \"1http\""},
        {"//x.io/", "a pattern must begin with a scheme, as in \"https://example.com\""},
        {"/app", "a pattern must begin with a scheme, as in \"https://example.com\""},
        {"https://x.io/a\\", "\"\\\" at the end escapes nothing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        auto pattern = UrlPattern::compile(row.pattern);
        ASSERT_FALSE(pattern.ok());
        EXPECT_EQ(pattern.error().text(),
                  std::string("invalid URL pattern \"") + row.pattern + "\": " + row.reason);
    }
}

} // namespace
} // namespace tovik::manifest
