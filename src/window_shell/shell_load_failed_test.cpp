/*
 * Checks how the shell treats failed loads, windows that are gone and documents made from text, on
 * a fake engine. A test adds windows, makes a load fail with fail_load and compares the page
 * choice that comes back with what the handlers recorded. Where the question is what reached the
 * engine, the test reads the engine's list of calls instead.
 */
#include "window_shell/fake_shell.h"

#include <gtest/gtest.h>

namespace tovik::shell {
namespace {

LoadFailure failure(WebErrorStatus status) {
    return LoadFailure{"http://127.0.0.1:9/", status};
}

TEST(ShellLoadFailed, HandlersSeeEveryFailureAndTheWindowChoosesTheErrorPage) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    ASSERT_TRUE(fake.add_window("child"));
    std::vector<std::string> seen;
    ASSERT_TRUE(fake.shell().add_load_failed_handler(
        "main", [&](std::string_view label, const LoadFailure& f) {
            seen.push_back(std::string(label) + " " + f.uri + " " +
                           std::to_string(static_cast<int>(f.status)));
        }));
    ASSERT_TRUE(fake.shell().add_load_failed_handler(
        "main", [&](std::string_view, const LoadFailure&) { seen.push_back("second"); }));

    // No choice was made for this window yet, so the default Shown comes back; both handlers still
    // run, in the order they were added.
    EXPECT_EQ(fake.engine().fail_load("main", failure(WebErrorStatus::CannotConnect)),
              EngineErrorPage::Shown);
    ASSERT_TRUE(fake.shell().set_engine_error_page("main", EngineErrorPage::Suppressed));
    // A cancelled load reaches the handlers too, and suppressing the error page does not silence
    // them.
    EXPECT_EQ(fake.engine().fail_load("main", failure(WebErrorStatus::OperationCanceled)),
              EngineErrorPage::Suppressed);
    // Other windows keep the engine's page and call no handler.
    EXPECT_EQ(fake.engine().fail_load("child", failure(WebErrorStatus::CannotConnect)),
              EngineErrorPage::Shown);
    // CannotConnect is 12 and OperationCanceled is 14 in the enum. Two failures with two handlers
    // give four entries; the child's failure adds none.
    EXPECT_EQ(seen, (std::vector<std::string>{"main http://127.0.0.1:9/ 12", "second",
                                              "main http://127.0.0.1:9/ 14", "second"}));
}

TEST(ShellLoadFailed, AWindowLabelUsedAgainStartsWithoutTheOldHandlers) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("keep")); // so that closing the other does not end the loop
    ASSERT_TRUE(fake.add_window("main"));
    int calls = 0;
    ASSERT_TRUE(fake.shell().add_load_failed_handler(
        "main", [&](std::string_view, const LoadFailure&) { ++calls; }));
    ASSERT_TRUE(fake.shell().set_engine_error_page("main", EngineErrorPage::Suppressed));
    ASSERT_TRUE(fake.engine().close("main"));
    ASSERT_TRUE(fake.add_window("main"));
    // The second window has the label but not the settings of the first: the page choice is back
    // at Shown.
    EXPECT_EQ(fake.engine().fail_load("main", failure(WebErrorStatus::CannotConnect)),
              EngineErrorPage::Shown);
    EXPECT_EQ(calls, 0);
}

TEST(ShellLoadFailed, OperationsOnAMissingWindowAreRefused) {
    FakeShell fake;
    struct Row {
        const char* name;
        Result<void> outcome;
    };
    // The operations run while this array is built, before the loop looks at an outcome.
    Row rows[] = {
        {"error page", fake.shell().set_engine_error_page("gone", EngineErrorPage::Suppressed)},
        {"handler", fake.shell().add_load_failed_handler("gone", {})},
        {"navigate", fake.shell().navigate("gone", "https://example.com/")},
        {"load_html", fake.shell().load_html("gone", "<p>x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.outcome.ok());
        EXPECT_EQ(row.outcome.error().text(), "window gone not found");
    }
    // The refusal comes before the engine is asked, so its call list stays empty.
    EXPECT_TRUE(fake.engine().calls().empty());
}

TEST(ShellLoadFailed, GeneratedDocumentsGetTheBlankAddress) {
    FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    // Drops what add_window recorded, so that the list compared below holds just the two loads.
    fake.engine().clear_calls();
    ASSERT_TRUE(fake.shell().load_html("main", "<p>offline"));
    ASSERT_TRUE(fake.shell().navigate("main", "http://127.0.0.1:9/again"));
    EXPECT_EQ(fake.engine().calls(), (std::vector<std::string>{
                                         "load_html main about:blank",
                                         "navigate main http://127.0.0.1:9/again",
                                     }));
    EXPECT_EQ(fake.engine().window("main")->html, "<p>offline");
}

} // namespace
} // namespace tovik::shell
