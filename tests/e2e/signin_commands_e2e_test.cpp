// The sign-in commands called by pages of the real shell through the real dispatcher, against the
// in-process https server, the session's Secret Service and a scratch sign-in directory.
#include "common/build_settings.h"
#include "main/command_table.h"
#include "manifest/editions.h"
#include "platform/process/testing/temp_dir.h"
#include "report_server.h"
#include "reporting_handler.h"
#include "shared_signin/signin_switch.h"
#include "shared_signin/testing/helper_process.h"
#include "shared_signin/testing/https_test_server.h"
#include "shared_signin/testing/keyring.h"
#include "shell_harness.h"
#include "signin/signin_profile.h"
#include "signin/signout_watch.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tovik::testing {
namespace {

// Runs the calls in order and reports each answer as "<index> <command> <answer>".
std::string calls_page(const std::string& report_origin, const std::string& calls) {
    // Each call is awaited before the next starts, so a later call sees the effects of an earlier
    // one. Answers leave as image requests to the report server, not through a shell command, so a
    // page whose commands are refused can still report. These requests are independent and may
    // arrive out of order, which is why each starts with its index. A rejection is reported as
    // `error` and its text, for example `3 tovik_signin_share error bad-ticket`.
    return "<script>const beacon = (m) => { new Image().src = '" + report_origin +
           "/report?m=' + encodeURIComponent(m); };"
           "(async () => { const calls = " +
           calls +
           "; for (let i = 0; i < calls.length; ++i) { let r;"
           " try { r = JSON.stringify(await T.invoke(calls[i][0], calls[i][1])); }"
           " catch (e) { r = 'error ' + e; } beacon(i + ' ' + calls[i][0] + ' ' + r); } })();"
           "</script>";
}

// Runs one long story whose parts build on each other: eight calls from `main`, three from
// `private-1`, then new pages loaded into `main` for the busy, globe host and switched-off cases.
// The report list and the server's request list are never cleared, so later expectations count
// from the start of the test.
TEST(SigninCommands, EachCommandThroughTheRealDispatcher) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
    // The scratch directory and the environment are set up before the dispatcher and the shell
    // exist.
    process::testing::TempDir scratch;
    const std::string dir = scratch.path() + "/signin";
    ::setenv("TOVIK_SIGNIN_DIR", dir.c_str(), 1);
    ::unsetenv("TOVIK_SHARED_SIGNIN");
    // One certificate serves both ends: the server presents it and the HTTP client below is given
    // it to accept that server.
    signin::testing::TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    signin::testing::HttpsTestServer api(certificate);
    // A mint first fetches a ticket and then trades it for a session. The refresh token in the
    // second reply is the one that the logout body must carry later.
    api.script("/api/sso/ticket", {.body = R"({"ticket":"ticket-0123456789abcdef"})"});
    api.script(
        "/api/sso/client-session",
        {.body = R"({"user":{"id":"user-9"},"token":"t","refreshToken":"refresh-token-0123456"})"});
    api.script("/api/auth/logout", {.status = 204});
    // The process id keeps concurrent runs from sharing a record in the session's Secret Service:
    // process 4321 uses `io.tovik.test.commands.4321`.
    const auto vault =
        signin::SigninVault::for_service("io.tovik.test.commands." + std::to_string(::getpid()));
    signin::set_signin_profile({vault, signin::HttpClient{api.origin(), certificate.cert(), {}}});

    // The stamp is global to the process and another test may have changed it, so it is compared
    // with this value and not with zero.
    const auto known_stamp = signin::last_signed_out_at().load();
    ReportServer reports;
    // The state goes from signed out to signed in and back. The blank ticket and the numeric
    // `access` fall in the signed-in stretch, and the last forget finds nothing left to remove,
    // hence its `false`.
    const std::string main_calls = calls_page(
        reports.origin(), R"([["tovik_signin_state", {}], ["tovik_signin_mint", {"access": "a-1"}],
            ["tovik_signin_state", {}], ["tovik_signin_share", {"ticket": " "}],
            ["tovik_signin_mint", {"access": 5}], ["tovik_signin_forget", {}],
            ["tovik_signin_state", {}], ["tovik_signin_forget", {}]])");
    const std::string other_calls = calls_page(
        reports.origin(), R"([["tovik_signin_state", {}], ["tovik_signin_mint", {"access": "a"}],
            ["tovik_signin_forget_here", {}]])");
    // The handler captures this pointer by value, so the dispatcher lives as long as the shell may
    // call it.
    auto dispatcher = std::make_shared<app::Dispatcher>(
        app::command_table(std::string(settings::default_panel_url)));
    ShellHarness harness;
    if (!harness.start(
            {{"/index.html", page(main_calls)}, {"/other.html", page(other_calls)}},
            [dispatcher](shell::CommandRequest& request) { return dispatcher->invoke(request); }))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_TRUE(harness.shell().create_window(test_window("main", shell::local_url("index.html"))));
    // The second window opens only once all eight answers are in, so the first eight entries
    // belong to `main`. The split sort below depends on that.
    ASSERT_TRUE(harness.run_until([&] { return reports.reports().size() == 8; }));
    ASSERT_TRUE(
        harness.shell().create_window(test_window("private-1", shell::local_url("other.html"))));
    // Eight answers from `main` plus three from `private-1`.
    ASSERT_TRUE(harness.run_until([&] { return reports.reports().size() == 11; }));

    auto seen = reports.reports();
    // Sorting as text restores call order only while the indexes have one digit: an eleventh call,
    // index 10, would sort before index 2.
    std::sort(seen.begin(), seen.begin() + 8);
    std::sort(seen.begin() + 8, seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(0 tovik_signin_state {"signed_in":false})",
                        "1 tovik_signin_mint true",
                        R"(2 tovik_signin_state {"signed_in":true})",
                        "3 tovik_signin_share error bad-ticket",
                        "4 tovik_signin_mint error invalid args `access` for command "
                        "`tovik_signin_mint`: invalid type: integer `5`, expected a string",
                        "5 tovik_signin_forget true",
                        R"(6 tovik_signin_state {"signed_in":false})",
                        "7 tovik_signin_forget false",
                        "0 tovik_signin_state error no",
                        "1 tovik_signin_mint error no",
                        "2 tovik_signin_forget_here error no",
                    }));
    auto requests = api.seen();
    // One successful mint costs two requests and one forget costs one. The bad ticket, the bad
    // argument, the repeated forget and the calls from `private-1` must add none.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/sso/ticket");
    EXPECT_EQ(requests[1].path, "/api/sso/client-session");
    EXPECT_EQ(requests[2].body, R"({"everywhere":true,"refreshToken":"refresh-token-0123456"})");
    EXPECT_GT(signin::read_signed_out_at(signin::SigninDir{dir, false}), 0);
    // tovik_signin_forget leaves this process's stamp alone: its own watcher resets the window.
    EXPECT_EQ(signin::last_signed_out_at().load(), known_stamp);

    // With a record stored: another process holding the lock makes a mint busy; a page on the
    // globe host is not the own page; switched off, the commands give their off answers and
    // leave the record alone.
    ASSERT_TRUE(signin::store_shared_record(
        vault, signin::SharedRecord::make("user-9", "refresh-token-0123456")->to_json()));
    // Gives the page and the total number of reports to wait for, as the list keeps growing. After
    // the first 11 reports, a page with one call waits for 12. Call it before loading the page, or
    // an early answer would be counted in `before`.
    auto next_reports = [&](const std::string& calls, std::size_t count) {
        const std::size_t before = reports.reports().size();
        return std::make_pair(page(calls_page(reports.origin(), calls)), before + count);
    };
    {
        // The helper's `held` line is checked before the page loads, so the mint is certain to
        // meet a taken lock.
        signin::testing::RunningHelper holder({"hold", dir, "5000"});
        ASSERT_EQ(holder.first_line(), "held");
        auto [busy_page, until] = next_reports(R"([["tovik_signin_mint", {"access": "a"}]])", 1);
        // Replaces the document in the existing window but keeps the local address, so the refusal
        // comes from the lock and not from the page's origin.
        ASSERT_TRUE(
            harness.shell().engine().load_html("main", busy_page, shell::local_url("index.html")));
        ASSERT_TRUE(harness.run_until([&] { return reports.reports().size() == until; }));
        EXPECT_EQ(reports.reports().back(), "0 tovik_signin_mint error busy");
        EXPECT_TRUE(holder.finished_ok());
    }
    {
        // The window label is still `main`, which was allowed before. Only the address differs, so
        // the `no` shows that the label alone does not grant access.
        auto [globe_page, until] = next_reports(R"([["tovik_signin_state", {}]])", 1);
        ASSERT_TRUE(harness.shell().engine().load_html(
            "main", globe_page, "https://" + std::string(settings::globe_host) + "/"));
        ASSERT_TRUE(harness.run_until([&] { return reports.reports().size() == until; }));
        EXPECT_EQ(reports.reports().back(), "0 tovik_signin_state error no");
    }
    ::setenv("TOVIK_SHARED_SIGNIN", " 0 ", 1);
    // The blanks around the zero are deliberate: the value must still count as off. The dispatcher
    // was built while the variable was unset, so this also shows that the switch takes effect
    // without a new command table.
    auto [off_page, until] = next_reports(
        R"([["tovik_signin_state", {}], ["tovik_signin_mint", {"access": "a"}],
            ["tovik_signin_share", {"ticket": "t"}], ["tovik_signin_forget", {}]])",
        4);
    ASSERT_TRUE(
        harness.shell().engine().load_html("main", off_page, shell::local_url("index.html")));
    ASSERT_TRUE(harness.run_until([&] { return reports.reports().size() == until; }));
    const auto all = reports.reports();
    // Only the last four entries come from this page, and they are sorted because they may arrive
    // in any order.
    auto off = std::vector<std::string>(all.end() - 4, all.end());
    std::sort(off.begin(), off.end());
    EXPECT_EQ(off, (std::vector<std::string>{
                       R"(0 tovik_signin_state {"signed_in":false})", "1 tovik_signin_mint false",
                       "2 tovik_signin_share false", "3 tovik_signin_forget false"}));
    // A record is still stored, so the `false` from forget above is the off answer and does not
    // mean that there was nothing to remove.
    EXPECT_TRUE(signin::load_shared_record(vault).value().has_value()) << "left alone";
    // Still the three requests of the first part, so the busy, globe host and switched-off calls
    // sent nothing either.
    EXPECT_EQ(api.seen().size(), 3u) << "nothing sent";
    ::unsetenv("TOVIK_SHARED_SIGNIN");
    // The Secret Service outlives the test, so the record has to be deleted explicitly. The result
    // is ignored because a failed clean-up should not fail the test.
    [[maybe_unused]] auto cleaned = signin::delete_shared_record(vault);
    ::unsetenv("TOVIK_SIGNIN_DIR");
}

// forget_here signs out everywhere and then resets the calling window itself, recording the new
// stamp so that this process's own watcher does not reset the window a second time. Switched
// off, it still resets. In another edition the window goes to the compiled-in start address; in
// the terminal's, its own page stays, with the same document.
TEST(SigninCommands, ForgetHereResetsTheCallingWindowAndRecordsTheStamp) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
    process::testing::TempDir scratch;
    const std::string dir = scratch.path() + "/signin";
    ::setenv("TOVIK_SIGNIN_DIR", dir.c_str(), 1);
    // The test stores no record under this service name, which is why the terminal case expects
    // `false` as its answer.
    signin::set_signin_profile(
        {signin::SigninVault::for_service("io.tovik.test.here." + std::to_string(::getpid())),
         signin::HttpClient{"https://127.0.0.1:9", std::nullopt, {}}});
    // Captured by reference and replaced for each case, so it must be set before a window is
    // created. It and `reports` are declared before the harness so that they outlive the shell
    // whose handler uses them.
    std::shared_ptr<app::Dispatcher> dispatcher;
    std::vector<nlohmann::json> reports;
    ShellHarness harness;
    // The script runs once per document and draws a random number as the document's identity:
    // 0.4821 becomes `4821`. A reload would draw another, which the terminal case uses to tell
    // whether the page was kept.
    if (!harness.start(
            {{"/index.html", page("<script>const doc = String(Math.random()).slice(2);"
                                  "T.invoke('tovik_signin_forget_here', {}).then("
                                  "(r) => report({answer: r, doc}), (e) => report({error: e}));"
                                  "</script>")}},
            reporting_to(
                [&](const std::string&, const nlohmann::json& message) {
                    reports.push_back(message);
                },
                [&](shell::CommandRequest& request) { return dispatcher->invoke(request); })))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    // Gives an empty string when there is no current address, so a poll simply fails to match and
    // tries again.
    auto url_of_main = [&] {
        auto current = harness.shell().current_url("main");
        return current ? current->href() : std::string();
    };
    // Waits for a report holding `key`, but also accepts an `error` report, so a refused call ends
    // the wait at once and not at the guard. The caller then checks which one it got. The list is
    // cleared afterwards, so the next wait sees only new reports.
    auto report_with = [&](const std::string& key) {
        nlohmann::json found;
        EXPECT_TRUE(harness.run_until([&] {
            for (const auto& report : reports)
                if (report.contains(key) || report.contains("error"))
                    found = report;
            return !found.is_null();
        })) << key;
        reports.clear();
        return found;
    };
    const std::string file_manager = "https://app.tovik.io/app/file-manager?standalone=1&sv=1";
    const std::string terminal(manifest::editions::terminal.panel_url);
    const struct {
        const std::string& panel_url;
        const char* switch_value;
    } cases[] = {{file_manager, "1"}, {file_manager, "0"}, {terminal, "1"}};
    for (const auto& [panel_url, switch_value] : cases) {
        SCOPED_TRACE(panel_url + " " + switch_value);
        // The start address is handed to the command table when it is built, so each case needs
        // its own dispatcher.
        dispatcher = std::make_shared<app::Dispatcher>(app::command_table(panel_url));
        reports.clear();
        ::setenv("TOVIK_SHARED_SIGNIN", switch_value, 1);
        std::filesystem::create_directories(dir);
        // The two stamps start apart, 500 on disk and 0 in this process. A new sign-out must raise
        // the one on disk above 500, and in every case the command must bring the one in memory
        // level with it.
        ASSERT_TRUE(signin::write_signed_out_at(signin::SigninDir{dir, false}, 500));
        signin::last_signed_out_at() = 0;
        if (harness.shell().has_window("main")) {
            ASSERT_TRUE(harness.shell().engine().close("main"));
        }
        // Every case reuses the label `main`, so the old window must be gone before the next is
        // created. In the first case there is none and the condition holds at the first poll.
        ASSERT_TRUE(harness.run_until([&] { return !harness.shell().has_window("main"); }));
        ASSERT_TRUE(
            harness.shell().create_window(test_window("main", shell::local_url("index.html"))));
        // Only the terminal's page is sure to survive to report its answer. For the other edition
        // the window leaves the page, so the test watches the address instead.
        if (panel_url == terminal) {
            const auto answered = report_with("answer");
            ASSERT_TRUE(answered.contains("answer")) << answered;
            EXPECT_EQ(answered["answer"], false) << "no record to remove";
            // Runs in the page's own script world, where `report` and the page's `doc` are
            // visible.
            harness.shell().engine().evaluate_script("main", "report({still: doc})",
                                                     shell::ScriptWorld::Page);
            EXPECT_EQ(report_with("still").value("still", ""), answered.value("doc", ""));
            EXPECT_EQ(url_of_main(), shell::local_url("index.html"));
        } else {
            // To the edition's own start address.
            ASSERT_TRUE(harness.run_until([&] { return url_of_main() == panel_url; }))
                << url_of_main();
        }
        const auto stamp = signin::read_signed_out_at(signin::SigninDir{dir, false});
        if (std::string(switch_value) == "1") {
            EXPECT_GT(stamp, 500) << "signed out everywhere";
        } else {
            EXPECT_EQ(stamp, 500) << "switched off: no sign-out";
        }
        // With the switch off this is 500 on both sides, so the stamp is recorded even when no
        // sign-out took place.
        EXPECT_EQ(signin::last_signed_out_at().load(), stamp);
        EXPECT_FALSE(signin::take_newer_signout(stamp)) << "the watcher has nothing to do";
    }
    ::unsetenv("TOVIK_SHARED_SIGNIN");
    ::unsetenv("TOVIK_SIGNIN_DIR");
}

// The mint's network and credential-store work waits on the blocking pool, not on the event loop
// or a worker: while its server stalls, other calls are answered.
TEST(SigninCommands, OtherCallsAreAnsweredWhileAMintWaitsOnAStalledServer) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
    process::testing::TempDir scratch;
    ::setenv("TOVIK_SIGNIN_DIR", (scratch.path() + "/signin").c_str(), 1);
    signin::testing::TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    ReportServer reports;
    // Neither call is awaited before the other starts, so the state answer can overtake the mint
    // that was sent first.
    const std::string script =
        "<script>const beacon = (m) => { new Image().src = '" + reports.origin() +
        "/report?m=' + encodeURIComponent(m); };"
        "T.invoke('tovik_signin_mint', {access: 'a'}).then((r) => beacon('mint ' + r),"
        " (e) => beacon('mint error ' + e));"
        "T.invoke('tovik_signin_state', {}).then((r) => beacon('state ' + JSON.stringify(r)));"
        "</script>";
    auto dispatcher = std::make_shared<app::Dispatcher>(
        app::command_table(std::string(settings::default_panel_url)));
    ShellHarness harness;
    if (!harness.start({{"/index.html", page(script)}},
                       [dispatcher](shell::CommandRequest& r) { return dispatcher->invoke(r); }))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    // Declared after the shell, so that it goes first and lets the stalled mint finish.
    std::optional<signin::testing::HttpsTestServer> api(std::in_place, certificate);
    // The head of the ticket reply is withheld, so the mint stays in its first request until the
    // server is destroyed.
    api->script("/api/sso/ticket", {.head_delay = signin::testing::kForever});
    const auto vault =
        signin::SigninVault::for_service("io.tovik.test.stall." + std::to_string(::getpid()));
    // Limits of an hour: only the server's stall holds the mint back.
    signin::set_signin_profile(
        {vault, signin::HttpClient{
                    api->origin(),
                    certificate.cert(),
                    {std::chrono::seconds(4), std::chrono::hours(1), std::chrono::hours(1)}}});
    ASSERT_TRUE(harness.shell().create_window(test_window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(harness.run_until([&] { return !reports.reports().empty(); }));
    // The whole list is compared, so this also proves that the mint has not answered yet.
    EXPECT_EQ(reports.reports(), std::vector<std::string>{R"(state {"signed_in":false})"});
    // The request has reached the server, so the mint is held up by the stall and not still
    // waiting to start.
    EXPECT_EQ(api->seen().size(), 1u) << "the mint is waiting for its reply";

    // Destroying the server in mid-test is what releases the mint, and the optional makes that
    // possible before the end of the scope.
    api.reset();
    ASSERT_TRUE(harness.run_until([&] { return reports.reports().size() == 2; }));
    // The stall ends with an empty reply once the server stops.
    EXPECT_EQ(reports.reports()[1], "mint error bad-reply");
    ::unsetenv("TOVIK_SIGNIN_DIR");
}

} // namespace
} // namespace tovik::testing
