// The real terminal page, as the application packs it, under the real engine: what its user sees
// of the page's language.
#include "shell_harness.h"
#include "terminal_harness.h"
#include "window_shell/local_origin.h"

#include "manifest/asset_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik::testing {
namespace {

using nlohmann::json;

std::map<std::string, std::string, std::less<>> packed_front_end() {
    std::map<std::string, std::string, std::less<>> files;
    auto table = manifest::AssetTable::embedded();
    for (const auto& row : table.rows())
        files.emplace(row.key, table.get(row.key).value_or(""));
    return files;
}

shell::WindowOptions main_window() {
    shell::WindowOptions options;
    options.label = "main";
    options.url = shell::local_url("index.html");
    options.inner_size = {900, 500};
    return options;
}

// What the page reports of itself once it is up.
const char describe_page[] =
    "window.__TOVIK_INTERNALS__.invoke('tovik_app_ready', {lang: document.documentElement.lang, "
    "dir: document.documentElement.dir, browser: navigator.language});";

// Sets every variable the UI language is read from, so that nothing inherited decides.
void set_locale_environment(const char* lang) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        ::unsetenv(name);
    ::setenv("LANG", lang, 1);
}

TEST(TerminalPage, ThePageSpeaksTheLanguageOfTheLocale) {
    const struct {
        const char* lang;
        const char* browser;
        const char* page;
        const char* dir;
    } rows[] = {
        {"C.UTF-8", "en-US", "en", "ltr"},
        {"de_AT.UTF-8", "de-AT", "de", "ltr"},
        // A language the page has no texts for falls back to its own, Persian.
        {"fr_FR.UTF-8", "fr-FR", "fa", "rtl"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang);
        set_locale_environment(row.lang);
        TerminalHarness harness;
        if (!harness.start(packed_front_end()))
            GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
        harness.on_report = [&](const PageReport& report) {
            if (!report.message.contains("lang"))
                harness.shell().engine().evaluate_script("main", describe_page,
                                                         shell::ScriptWorld::Page);
        };
        ASSERT_TRUE(harness.shell().create_window(main_window()));
        ASSERT_TRUE(harness.run_until([&] {
            return !harness.reports.empty() && harness.reports.back().message.contains("lang");
        }));
        const json& seen = harness.reports.back().message;
        EXPECT_EQ(seen["browser"], row.browser);
        EXPECT_EQ(seen["lang"], row.page);
        EXPECT_EQ(seen["dir"], row.dir);
    }
}

} // namespace
} // namespace tovik::testing
