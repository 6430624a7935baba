#include "main/offline_page.h"

#include "common/build_settings.h"
#include "platform/process/program_lookup.h"
#include "platform/process/run_capture.h"
#include "platform/process/testing/temp_dir.h"
#include "window_shell/fake_shell.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik {
namespace {

using shell::WebErrorStatus;

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The text between the first `open` and the `close` after it.
std::string between(std::string_view text, std::string_view open, std::string_view close) {
    auto start = text.find(open);
    if (start == std::string_view::npos)
        return "<missing " + std::string(open) + ">";
    start += open.size();
    auto end = text.find(close, start);
    return std::string(text.substr(start, end - start));
}

TEST(OfflinePage, TheErrorLineEndsInTheStatus) {
    struct Row {
        WebErrorStatus status;
        std::string line;
    };
    const Row rows[] = {
        {WebErrorStatus::CannotConnect, "کدِ خطا · error 12"},
        {WebErrorStatus::Unknown, "کدِ خطا · error 0"},
        {WebErrorStatus::HostNameNotResolved, "کدِ خطا · error 13"},
        {static_cast<WebErrorStatus>(-2), "کدِ خطا · error -2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(offline_error_line(row.status), row.line);
    }
}

TEST(OfflinePage, HtmlTextIsEscapedAmpersandFirst) {
    struct Row {
        std::string text;
        std::string escaped;
    };
    const Row rows[] = {
        {"Terminal", "Terminal"},
        {"ترمینال", "ترمینال"},
        {"a & b", "a &amp; b"},
        {"<b>", "&lt;b&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's"},
        {"&lt;", "&amp;lt;"},
        {"</title><script>x()</script>", "&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(escape_html_text(row.text), row.escaped);
    }
}

TEST(OfflinePage, TitleAndErrorLineStandEscapedInTheirPlaces) {
    const std::string page =
        offline_page_html("T<1> & \"2\"", "http://127.0.0.1:9/", WebErrorStatus::CannotConnect);
    const std::string title = "T&lt;1&gt; &amp; &quot;2&quot;";
    EXPECT_EQ(between(page, "<title>", "</title>"), title);
    EXPECT_EQ(between(page, "<h1>", "</h1>"), title);
    EXPECT_EQ(between(page, "<small>", "</small>"), "کدِ خطا · error 12");
    EXPECT_EQ(between(page, "var U=", ";"), "\"http://127.0.0.1:9/\"");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\">"));
    EXPECT_NE(page.find("<button id=\"r\">دوباره بکوش · Retry</button>"), std::string::npos);
    // The last word of the Persian line keeps its zero-width non-joiner.
    EXPECT_NE(page.find("دوباره می\u200cکوشیم.</p>"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"en\">The Tovik server cannot be reached. Check the internet "
                        "connection — we retry every 10 seconds.</p>"),
              std::string::npos);
}

// The page's script run by a real script engine, with a stub document: what does the retry do?
class PageScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto node = process::find_program("node", process::search_path_for(nullptr));
        if (!node)
            GTEST_SKIP() << "node is not installed; the page script cannot be run";
        node_ = *node;
    }

    // Runs the page's only script; the stub prints what each call saw as JSON lines.
    std::string run_page_script(const std::string& page) {
        const std::string stub = R"(
const seen = [];
const location = { replace(u) { seen.push({ replace: u }); } };
const button = {};
const document = { getElementById(id) { seen.push({ element: id }); return button; } };
function setInterval(f, ms) { seen.push({ interval: ms }); f(); }
)";
        const std::string report = "\nbutton.onclick();\nconsole.log(JSON.stringify(seen));\n";
        std::string script = between(page, "<script>", "</script>");
        std::string file = dir_.write("page.js", stub + script + report, 0644);
        auto run = process::run_capture(node_, {file});
        EXPECT_TRUE(run.ok());
        if (!run.ok())
            return {};
        EXPECT_TRUE(run->status.success()) << run->output;
        return run->output;
    }

    std::string node_;
    process::testing::TempDir dir_;
};

TEST_F(PageScriptTest, RetriesGoToExactlyTheStartAddress) {
    const std::vector<std::string> addresses = {
        std::string(settings::default_panel_url),
        R"(https://app.tovik.io/app/terminal?q="a\b"&x=1)",
        "https://app.tovik.io/</script><script>alert(1)</script>",
        "https://app.tovik.io/a\nb\u2028c",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        const std::string page =
            offline_page_html("Terminal", address, WebErrorStatus::CannotConnect);
        // The address cannot end the script element early.
        EXPECT_EQ(count(page, "</script"), 1u);
        const nlohmann::json expected = {
            {{"element", "r"}},
            {{"interval", 10000}},
            {{"replace", address}},
            {{"replace", address}},
        };
        std::string output = run_page_script(page);
        EXPECT_EQ(nlohmann::json::parse(output, nullptr, false), expected) << output;
    }
}

TEST(OfflinePageHandler, FailedLoadsShowThePageAndCancelledOnesNothing) {
    shell::FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    ASSERT_TRUE(fake.add_window("child"));
    install_offline_page(fake.shell(), "main", "ترمینال", std::string(settings::default_panel_url));
    fake.engine().clear_calls();

    struct Row {
        const char* name;
        std::string label;
        WebErrorStatus status;
        shell::EngineErrorPage page;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"cancelled",
         "main",
         WebErrorStatus::OperationCanceled,
         shell::EngineErrorPage::Suppressed,
         {}},
        {"cannot connect",
         "main",
         WebErrorStatus::CannotConnect,
         shell::EngineErrorPage::Suppressed,
         {"load_html main about:blank"}},
        {"another window",
         "child",
         WebErrorStatus::CannotConnect,
         shell::EngineErrorPage::Shown,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake.engine().clear_calls();
        EXPECT_EQ(fake.engine().fail_load(row.label, {"https://app.tovik.io/x", row.status}),
                  row.page);
        EXPECT_EQ(fake.engine().calls(), row.calls);
    }
    EXPECT_EQ(
        fake.engine().window("main")->html,
        offline_page_html("ترمینال", settings::default_panel_url, WebErrorStatus::CannotConnect));
}

TEST(OfflinePageHandler, AMissingWindowGetsNothing) {
    shell::FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    install_offline_page(fake.shell(), "gone", "Terminal", "https://app.tovik.io/");
    EXPECT_EQ(fake.engine().fail_load("main", {"https://app.tovik.io/", WebErrorStatus::Timeout}),
              shell::EngineErrorPage::Shown);
}

} // namespace
} // namespace tovik
