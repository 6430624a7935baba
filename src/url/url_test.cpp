/*
 * Tests URL parsing and serialization in two ways. Shared JSON tables are read at run time, and
 * their rows are compared with the parsed components; if a file can't be opened, its tests are
 * skipped. Tables written in the code cover application URLs, international hosts, resolution
 * against a base, round trips and rejected input. The large JSON table is split in two by scheme,
 * and the split uses its own reading of the scheme so that a parser error can't move a row to the
 * other group.
 */
#include "url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tovik::url {
namespace {

const char* const cases_path = TOVIK_TESTDATA_DIR "/url/urltestdata-dev.json";

// Empty only when the file can't be opened. Malformed JSON throws instead, so a damaged file fails
// the test and doesn't skip it.
std::optional<nlohmann::json> load_cases() {
    std::ifstream file(cases_path);
    if (!file)
        return std::nullopt;
    return nlohmann::json::parse(file);
}

// The scheme an input names, read independently of the parser: after the characters the parser
// drops, an ASCII letter, then scheme characters up to a ":".
std::string scheme_of(std::string_view input) {
    std::string cleaned;
    for (char c : input) {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        // Applies only before the first kept character; a space further in stays and makes the
        // scheme check below return an empty string.
        if (cleaned.empty() && static_cast<unsigned char>(c) <= 0x20)
            continue;
        // Lower case, because the result is compared with lower-case names: "HT\tTP:x" gives
        // "http".
        cleaned.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    std::size_t colon = cleaned.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(cleaned[0]))
        return "";
    std::string scheme = cleaned.substr(0, colon);
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return "";
    }
    return scheme;
}

// Repeats the list and doesn't call the parser's own table, so an error in that table shows up as
// failing rows.
bool is_special_name(const std::string& scheme) {
    static const std::array<std::string, 6> names = {"http", "https", "ws", "wss", "ftp", "file"};
    return std::find(names.begin(), names.end(), scheme) != names.end();
}

// A special base is enough, so "tovik:x" against an https base counts as special. Rows must have
// both "input" and "base", as reading through a const json adds no missing key; a null base means
// none.
bool involves_special_scheme(const nlohmann::json& row) {
    if (is_special_name(scheme_of(row["input"].get<std::string>())))
        return true;
    return row["base"].is_string() && is_special_name(scheme_of(row["base"].get<std::string>()));
}

// JSON escaping makes tabs, newlines and other control characters in the input visible in the
// message.
std::string describe(const nlohmann::json& row, std::size_t index) {
    std::ostringstream out;
    out << "row " << index << ": input " << nlohmann::json(row["input"]).dump() << ", base "
        << row["base"].dump();
    return out.str();
}

// Every difference between the parse of `row` and its expected components, one line each.
std::vector<std::string> mismatches(const nlohmann::json& row) {
    // Declared outside the block because the parse below takes a pointer to it.
    std::optional<Url> base;
    if (row["base"].is_string()) {
        // A base that fails to parse is reported as a mismatch even when the row expects a
        // failure, since the failure should come from the input.
        Result<Url> parsed_base = parse(row["base"].get<std::string>());
        if (!parsed_base)
            return {"the base does not parse"};
        base = std::move(parsed_base).value();
    }
    Result<Url> parsed = parse(row["input"].get<std::string>(), base ? &*base : nullptr);
    // Rows that should parse may leave the key out.
    bool expect_failure = row.value("failure", false);
    if (expect_failure) {
        if (parsed)
            return {"expected failure, got " + parsed->href()};
        if (parsed.error().text() != "invalid URL")
            return {"error text \"" + parsed.error().text() + "\""};
        return {};
    }
    if (!parsed)
        return {"expected " + row["href"].get<std::string>() + ", got failure"};
    const Url& url = *parsed;
    // The names are the keys of the JSON rows. "protocol" carries the colon that the scheme field
    // lacks, and "host" includes the port while "hostname" doesn't.
    const std::array<std::pair<const char*, std::string>, 11> actual = {{
        {"href", url.href()},
        {"protocol", url.scheme + ":"},
        {"username", url.username},
        {"password", url.password},
        {"host", url.host_with_port()},
        {"hostname", url.hostname()},
        {"port", url.port_text()},
        {"pathname", url.pathname()},
        {"search", url.search()},
        {"hash", url.hash()},
        {"origin", url.origin()},
    }};
    std::vector<std::string> found;
    for (const auto& [field, value] : actual) {
        // A row is checked only for the components it states; a key it lacks is no mismatch.
        if (!row.contains(field))
            continue;
        const std::string expected = row[field].get<std::string>();
        if (expected != value) {
            found.push_back(std::string(field) + ": expected " + nlohmann::json(expected).dump() +
                            ", actual " + nlohmann::json(value).dump());
        }
    }
    return found;
}

enum class SchemeGroup { Special, NonSpecial };

// Used for the printed summary and the row count check; the failures themselves are recorded while
// the rows run.
struct GroupOutcome {
    std::size_t total = 0;
    std::size_t passed = 0;
};

// Runs the rows of one group and goes on after a mismatch, so a single run lists all differing
// rows.
GroupOutcome run_group(const nlohmann::json& rows, SchemeGroup group) {
    GroupOutcome outcome;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const nlohmann::json& row = rows[i];
        if (!row.is_object())
            continue; // comments between the cases
        // Comparing the two booleans puts an object row in exactly one group, so the two tests
        // together cover them all without overlap.
        if (involves_special_scheme(row) != (group == SchemeGroup::Special))
            continue;
        ++outcome.total;
        // Adds the row to any failure reported until the end of this iteration.
        SCOPED_TRACE(describe(row, i));
        std::vector<std::string> found = mismatches(row);
        for (const std::string& line : found)
            ADD_FAILURE() << line;
        if (found.empty())
            ++outcome.passed;
    }
    return outcome;
}

TEST(UrlWebPlatformCases, SpecialSchemeRowsMatchEveryComponent) {
    std::optional<nlohmann::json> rows = load_cases();
    if (!rows)
        GTEST_SKIP() << cases_path << " is absent: the shared test data is not beside this clone";
    GroupOutcome outcome = run_group(*rows, SchemeGroup::Special);
    std::cout << outcome.passed << " of " << outcome.total << " special-scheme rows pass\n";
    // Without a lower bound, an empty table or a broken filter would pass with no row checked.
    EXPECT_GT(outcome.total, 100u);
}

TEST(UrlWebPlatformCases, NonSpecialSchemeRowsMatchEveryComponent) {
    std::optional<nlohmann::json> rows = load_cases();
    if (!rows)
        GTEST_SKIP() << cases_path << " is absent: the shared test data is not beside this clone";
    GroupOutcome outcome = run_group(*rows, SchemeGroup::NonSpecial);
    std::cout << outcome.passed << " of " << outcome.total << " non-special rows pass\n";
    // The same guard for the smaller group: at least 21 rows have to be found.
    EXPECT_GT(outcome.total, 20u);
}

// What the application relies on: its own panel URLs, the web hosts it opens, and rejection of
// malformed addresses before they reach the webview.
struct ParsedRow {
    // The views point at string literals, which outlive the table.
    std::string_view input;
    std::string_view href;
    std::string_view scheme;
    std::optional<std::string_view> host;
    std::optional<std::uint16_t> port;
    std::string_view pathname;
};

TEST(UrlParse, ApplicationUrls) {
    // Two rows worth tracing: in "0x7f.1" the first part is 127 and the last fills the other three
    // bytes, giving 127.0.0.1. In the IPv6 row 192.168 becomes 192 * 256 + 168 = 0xc0a8, and 0.1
    // becomes 1.
    const ParsedRow rows[] = {
        {"HTTPS://App.Tovik.IO:8443/x", "https://app.tovik.io:8443/x", "https", "app.tovik.io",
         8443, "/x"},
        {"https://a.b:443/", "https://a.b/", "https", "a.b", std::nullopt, "/"},
        {"tovik://localhost/index.html", "tovik://localhost/index.html", "tovik", "localhost",
         std::nullopt, "/index.html"},
        {"https://bücher.de/", "https://xn--bcher-kva.de/", "https", "xn--bcher-kva.de",
         std::nullopt, "/"},
        {"https://%41.com", "https://a.com/", "https", "a.com", std::nullopt, "/"},
        {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", std::nullopt, "/"},
        {"http://[0:0::1]/", "http://[::1]/", "http", "[::1]", std::nullopt, "/"},
        {"http://[::ffff:192.168.0.1]:8080/", "http://[::ffff:c0a8:1]:8080/", "http",
         "[::ffff:c0a8:1]", 8080, "/"},
        {"file://localhost/etc/hosts", "file:///etc/hosts", "file", "", std::nullopt, "/etc/hosts"},
        {"file:c:\\x\\..\\y", "file:///c:/y", "file", "", std::nullopt, "/c:/y"},
        {"ws://h:80/a/./b/%2e%2E/c", "ws://h/a/c", "ws", "h", std::nullopt, "/a/c"},
    };
    for (const ParsedRow& row : rows) {
        SCOPED_TRACE(row.input);
        Result<Url> url = parse(row.input);
        // Ends the whole test on a failed parse, because the lines below read the URL.
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->href(), row.href);
        EXPECT_EQ(url->scheme, row.scheme);
        // Compares optionals, so the empty host of the file rows is told apart from an absent one.
        EXPECT_EQ(url->host, row.host);
        EXPECT_EQ(url->port, row.port);
        EXPECT_EQ(url->pathname(), row.pathname);
        // All these URLs have a list path, the "tovik" one too, because a "/" follows their scheme
        // or, for "file", the scheme is special.
        EXPECT_FALSE(url->opaque_path);
    }
}

struct HostRow {
    // Owned text, not a view: one row joins its strings at run time, and the temporaries would be
    // gone before the loop reads them.
    std::string input;
    std::optional<std::string> host; // empty: the parse fails
};

// Domains go through UTS 46 with hyphens allowed anywhere and the Bidi and joiner rules applied.
TEST(UrlParse, InternationalHosts) {
    // The doubled hyphens come from the encoding: "ab--ü" is its ASCII part "ab--", the separator
    // "-" and the digits "3ra". In the row with 70 letters the delta is 124 * 71 + 70 = 8874,
    // which gives "tih".
    const HostRow rows[] = {
        {"http://faß.de/", "xn--fa-hia.de"}, // nontransitional: ß stays
        {"http://☃.net/", "xn--n3h.net"},    // a symbol UTS 46 keeps
        {"http://ab--ü.de/", "xn--ab---3ra.de"},
        {"http://-ü.de/", "xn----eha.de"},
        {"http://XN--AB---3RA.de/", "xn--ab---3ra.de"},
        {"http://xn--pokxncvks/", std::nullopt},   // decodes to characters that are not valid
        {"http://xn--ab---jna.de/", std::nullopt}, // decodes to "ab--Ü", which is not mapped
        {"http://a\u200Db.de/", std::nullopt},     // a joiner without the context it needs
        {"http://1\u05D0.de/", std::nullopt},      // a digit before a right-to-left letter
        {"http://\u0663\u0661.de/", std::nullopt}, // Arabic-Indic digits with no letter
        // U+0000 is a forbidden domain code point, wherever it stands: it must not cut a label.
        {"http://\u00FC%00evil.com/", std::nullopt},
        {"http://xn--tda%00evil.com/", std::nullopt},
        {"http://a%00b.com/", std::nullopt},
        // No DNS length limit: a long non-ASCII label is a host like any other.
        {"http://" + std::string(70, 'a') + "\u00FC.de/",
         "xn--" + std::string(70, 'a') + "-tih.de"},
        // Joiners where their context allows one stay: ZWNJ in Persian, ZWJ in Sinhala.
        {"http://\u0DC1\u0DCA\u200D\u0DBB\u0DD3/", "xn--10cl1a0b660p"},
        {"http://\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.ir/", "xn--mgba3gch31f060k.ir"},
    };
    for (const HostRow& row : rows) {
        SCOPED_TRACE(row.input);
        Result<Url> url = parse(row.input);
        if (!row.host) {
            // The message calls href only when the expectation fails, and then there is a URL to
            // print.
            EXPECT_FALSE(url) << url->href();
            continue;
        }
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->host, row.host);
    }
}

// The standard's own domain-to-ASCII table, as its test runs it: "https://" + input + "/x".
TEST(UrlParse, TheDomainToAsciiTable) {
    std::ifstream file(TOVIK_TESTDATA_DIR "/url/toascii.json");
    if (!file)
        GTEST_SKIP() << "toascii.json is absent: the shared test data is not beside this clone";
    const nlohmann::json rows = nlohmann::json::parse(file);
    std::size_t checked = 0;
    for (const auto& row : rows) {
        if (!row.is_object())
            continue; // comments
        const std::string input = row["input"];
        SCOPED_TRACE(input);
        ++checked;
        Result<Url> url = parse("https://" + input + "/x");
        // A null output marks an input that has to be rejected.
        if (row["output"].is_null()) {
            EXPECT_FALSE(url) << url->href();
            continue;
        }
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->host, row["output"].get<std::string>());
        // Shows that the input was read as host alone: a "?" or "#" inside it would end the host
        // early and leave a different path.
        EXPECT_EQ(url->pathname(), "/x");
    }
    // An exact count, so a table that gains or loses rows fails here until the number is changed
    // with it.
    EXPECT_EQ(checked, 43u);
}

// A host the parser writes is one it reads back as itself.
TEST(UrlParse, ASerializedHostParsesToItself) {
    // Inputs that might be rejected are listed too; the loop doesn't decide whether they should
    // parse.
    for (std::string_view input :
         {"http://{b--\u00FC/", "http://ab--\u00FC.de/", "http://-\u00FC.de/", "http://faß.de/",
          "http://\u2603.net/", "http://0x7f.1/", "http://[::ffff:1.2.3.4]/", "http://a..b/",
          "http://xn--a.b/"}) {
        SCOPED_TRACE(std::string(input));
        Result<Url> url = parse(input);
        if (!url)
            continue; // only what parses has to round-trip
        Result<Url> again = parse(url->href());
        ASSERT_TRUE(again) << url->href();
        // One pass has to reach the final form: parsing the serialization again changes nothing.
        EXPECT_EQ(again->href(), url->href());
    }
    // The loop skips inputs that fail, so this one is required to parse on its own; otherwise its
    // round trip could go unchecked.
    Result<Url> braces = parse("http://{b--\u00FC/");
    ASSERT_TRUE(braces);
}

TEST(UrlParse, NonSpecialSchemesKeepTheirShape) {
    Result<Url> panel = parse("tovik://localhost/index.html");
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->is_special());
    // An origin is built only for the web schemes and ftp; having a host isn't enough.
    EXPECT_EQ(panel->origin(), "null");
    // Segments are stored without slashes, which the serialization puts back.
    EXPECT_EQ(panel->path, (std::vector<std::string>{"index.html"}));

    Result<Url> blank = parse("about:blank");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->opaque_path, "blank");
    EXPECT_TRUE(blank->path.empty());
    EXPECT_EQ(blank->host, std::nullopt);
    EXPECT_EQ(blank->href(), "about:blank");

    Result<Url> mail = parse("mailto:x@y.z?subject=a b");
    ASSERT_TRUE(mail);
    // In an opaque path the "@" separates nothing, so the whole address stays together and the
    // user name is empty.
    EXPECT_EQ(mail->opaque_path, "x@y.z");
    EXPECT_EQ(mail->query, "subject=a%20b");
}

// The input, the base it is resolved against, and the serialization expected from the two.
struct ResolvedRow {
    std::string_view input;
    std::string_view base;
    std::string_view href;
};

TEST(UrlParse, ResolvesAgainstABase) {
    // In the "../img/a.png" row the base path is first cut to "panel", then ".." removes that, and
    // "img" and "a.png" are added. In "../../x" against "C:/a/b" the second ".." can't remove the
    // drive.
    const ResolvedRow rows[] = {
        {"settings.html?tab=2", "tovik://localhost/panel/index.html",
         "tovik://localhost/panel/settings.html?tab=2"},
        {"../img/a.png", "https://app.tovik.io/panel/index.html", "https://app.tovik.io/img/a.png"},
        {"//cdn.example/x", "https://app.tovik.io/", "https://cdn.example/x"},
        {"#top", "about:blank", "about:blank#top"},
        {"../../x", "file:///C:/a/b", "file:///C:/x"},
        {"/y", "file:///C:/x", "file:///C:/y"},
        {"/D:/z", "file:///C:/x", "file:///D:/z"},
        {"?q='1'", "https://h/p", "https://h/p?q=%271%27"},
        {"?q='1'", "tovik://h/p", "tovik://h/p?q='1'"},
    };
    for (const ResolvedRow& row : rows) {
        SCOPED_TRACE(std::string(row.input) + " against " + std::string(row.base));
        Result<Url> base = parse(row.base);
        ASSERT_TRUE(base) << base.error().text();
        // The pointer is used only during the call; the result holds copies of what it took from
        // the base.
        Result<Url> url = parse(row.input, &*base);
        ASSERT_TRUE(url) << url.error().text();
        EXPECT_EQ(url->href(), row.href);
    }
}

TEST(UrlParse, RejectsMalformedUrls) {
    // Several rows sit just past a limit: 4294967296 is one more than the largest IPv4 address,
    // 65536 one more than the largest port, and the bracketed address has nine pieces where eight
    // fit. "%23" decodes to "#", which a host can't contain, and "relative/only" fails for want of
    // a base.
    const std::string_view rows[] = {
        "https://",
        "http://a b/",
        "https://[::1",
        "http://1.2.3.4.5/", // ends in a number, so it must be IPv4, and five parts are not
        "https://exa%23mple.org",
        "http://4294967296/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://h:65536/",
        "https://xn--a.com/",
        "relative/only",
    };
    for (std::string_view input : rows) {
        SCOPED_TRACE(input);
        Result<Url> url = parse(input);
        ASSERT_FALSE(url) << url->href();
        // The text is the same for every cause, so callers can't tell from it which rule was
        // broken.
        EXPECT_EQ(url.error().text(), "invalid URL");
    }
}

} // namespace
} // namespace tovik::url
