// A sign-out made by another process resets the main window of the real shell under the display:
// its cookies are gone and it shows the start address.
#include "common/build_settings.h"
#include "main/command_table.h"
#include "main/session_ending.h"
#include "manifest/editions.h"
#include "platform/process/run_capture.h"
#include "platform/process/testing/temp_dir.h"
#include "report_server.h"
#include "reporting_handler.h"
#include "shared_signin/signin_dir.h"
#include "shared_signin/signin_switch.h"
#include "shell_harness.h"
#include "signin/signout_watch.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace tovik::testing {
namespace {

const char kBeacon[] = "<script>const beacon = (m) => { new Image().src = '/report?m=' + "
                       "encodeURIComponent(m); };</script>";

TEST(SigninWatch, ASignOutElsewhereClearsCookiesAndShowsTheStartAddress) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
    process::testing::TempDir scratch;
    const std::string dir = scratch.path() + "/signin";
    // Before the shell and its threads exist; the check reads it at every look.
    ::setenv("TOVIK_SIGNIN_DIR", dir.c_str(), 1);
    ReportServer server({
        {"/before", page(std::string(kBeacon) + "<script>document.cookie = 'k=v; max-age=3600';"
                                                "beacon('before ' + document.cookie);</script>")},
        {"/after",
         page(std::string(kBeacon) + "<script>beacon('after ' + (document.cookie || 'none'));"
                                     "</script>")},
    });
    ShellHarness harness;
    if (!harness.start({}))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_TRUE(harness.shell().create_window(test_window("main", server.origin() + "/before")));
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 1; }));
    EXPECT_EQ(server.reports()[0], "before k=v");

    // What start-up does: the marker's stamp is the one this process knows.
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(signin::write_signed_out_at(signin::SigninDir{dir, false}, 1000));
    signin::last_signed_out_at() = 1000;
    std::optional<signin::SignoutWatcher> watcher(std::in_place, harness.shell(),
                                                  server.origin() + "/after",
                                                  std::string(settings::default_panel_url));

    // Another app signs out everywhere (no record here), which advances the marker.
    auto signed_out = process::run_capture(
        SIGNIN_TEST_HELPER, {"sign-out", "io.tovik.test.watch." + std::to_string(::getpid()), dir},
        {.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + scratch.path(),
                                                 std::string("DBUS_SESSION_BUS_ADDRESS=") +
                                                     std::getenv("DBUS_SESSION_BUS_ADDRESS")}});
    ASSERT_TRUE(signed_out && signed_out->output == "false\n");
    const auto stamp = signin::read_signed_out_at(signin::SigninDir{dir, false});
    EXPECT_GT(stamp, 1000);

    EXPECT_TRUE(harness.run_until([&] { return server.reports().size() == 2; }));
    watcher.reset();
    ASSERT_EQ(server.reports().size(), 2u);
    EXPECT_EQ(server.reports()[1], "after none");
    EXPECT_EQ(signin::last_signed_out_at().load(), stamp);
    // The same stamp again, or an older one, is not a new sign-out.
    EXPECT_FALSE(signin::take_newer_signout(stamp));
    EXPECT_FALSE(signin::take_newer_signout(stamp - 1));

    // A focus-in runs the same check: with the watcher gone, a newer stamp resets the window
    // when it gains the focus.
    ASSERT_TRUE(harness.shell().engine().navigate("main", server.origin() + "/before"));
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 3; }));
    EXPECT_EQ(server.reports()[2], "before k=v");
    ASSERT_TRUE(harness.shell().engine().set_focus_in_handler("main", [&] {
        (void)signin::signed_out_check(harness.shell(), server.origin() + "/after",
                                       settings::default_panel_url);
    }));
    ASSERT_TRUE(harness.shell().create_window(test_window("other", "about:blank", {200, 100})));
    ASSERT_TRUE(harness.shell().engine().focus("other"));
    ASSERT_TRUE(signin::write_signed_out_at(signin::SigninDir{dir, false}, stamp + 1));
    ASSERT_TRUE(harness.shell().engine().focus("main"));
    EXPECT_TRUE(harness.run_until([&] { return server.reports().size() == 4; }));
    ASSERT_EQ(server.reports().size(), 4u);
    EXPECT_EQ(server.reports()[3], "after none");
    EXPECT_EQ(signin::last_signed_out_at().load(), stamp + 1);
    ::unsetenv("TOVIK_SIGNIN_DIR");
}

// The terminal page, which asks its shell to answer a probe and reports the answer with its
// document's own number and what it stored.
std::string terminal_page() {
    return "<script>const key = 'k" + std::to_string(::getpid()) + "';</script>" + R"(<script>
const doc = String(Math.random()).slice(2);
const had = localStorage.getItem(key);
if (!had) localStorage.setItem(key, 'kept');
let out = '', id = 0, waiting = null;
window.probe = (tag) => {
  waiting = tag;
  T.invoke('pty_write', { id, data: 'echo probe-$((40+2))-' + tag + '\n' });
};
(async () => {
  await window.__TOVIK__.event.listen('pty-data', (e) => {
    out += e.payload.data;
    if (waiting && out.includes('probe-42-' + waiting)) {
      report({ probe: waiting, doc, stored: localStorage.getItem(key) });
      waiting = null;
    }
  });
  id = (await T.invoke('pty_spawn', { shell: '/bin/sh', cols: 80, rows: 24 })).id;
  report({ ready: doc, stored: had });
})();
</script>)";
}

// The shells this process runs, as ps lists its children.
std::string child_shells() {
    auto listed =
        process::run_capture("/bin/ps", {"-o", "pid=,comm=", "--ppid", std::to_string(::getpid())},
                             {.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"}});
    std::string shells;
    std::istringstream lines(listed ? listed->output : "");
    for (std::string pid, command; lines >> pid >> command;)
        if (command == "sh")
            shells += pid + " ";
    return shells;
}

// In the terminal edition the terminal page survives a sign-out elsewhere: its document, the
// shells it started and what it stored stay, and only the other origins' data goes. In another
// edition the same page is replaced by the start address, as any signed-in page is.
TEST(SigninWatch, TheTerminalPageKeepsItsDocumentSessionsAndStorage) {
    process::testing::TempDir scratch;
    const std::string dir = scratch.path() + "/signin";
    ::setenv("TOVIK_SIGNIN_DIR", dir.c_str(), 1);
    std::filesystem::create_directories(dir);
    ReportServer server({
        {"/cookie", page(std::string(kBeacon) + "<script>document.cookie = 'k=v; max-age=3600';"
                                                "beacon('cookie ' + document.cookie);</script>")},
        {"/after",
         page(std::string(kBeacon) + "<script>beacon('after ' + (document.cookie || 'none'));"
                                     "</script>")},
        {"/start", page(std::string(kBeacon) + "<script>beacon('start');</script>")},
    });
    // The terminal edition's rules, whatever edition the build is configured for.
    const std::string terminal_panel(manifest::editions::terminal.panel_url);
    auto dispatcher = std::make_shared<app::Dispatcher>(app::command_table(terminal_panel));
    std::vector<nlohmann::json> reports;
    ShellHarness harness;
    if (!harness.start(
            {{"/index.html", page(terminal_page())}},
            reporting_to(
                [&](const std::string&, const nlohmann::json& message) {
                    reports.push_back(message);
                },
                [&](shell::CommandRequest& request) { return dispatcher->invoke(request); })))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    shell::Shell& shell = harness.shell();
    app::register_managed_states(shell.states(), terminal_panel);
    app::end_sessions_with_their_documents(shell);
    const std::string start_address = server.origin() + "/start";
    auto report_with = [&](const std::string& key) {
        nlohmann::json found;
        EXPECT_TRUE(harness.run_until([&] {
            for (const auto& report : reports)
                if (report.contains(key))
                    found = report;
            return !found.is_null();
        })) << key;
        reports.clear();
        return found;
    };
    // Sets a cookie of another origin, then has another app sign out everywhere and waits
    // until the check has cleared that cookie.
    auto sign_out_elsewhere = [&](std::string_view panel_url) {
        ASSERT_TRUE(shell.engine().navigate("other", server.origin() + "/cookie"));
        const std::size_t cookie_at = server.reports().size();
        ASSERT_TRUE(harness.run_until([&] { return server.reports().size() > cookie_at; }));
        ASSERT_EQ(server.reports().back(), "cookie k=v");
        const auto stamp = signin::read_signed_out_at(signin::SigninDir{dir, false});
        ASSERT_TRUE(signin::write_signed_out_at(signin::SigninDir{dir, false}, stamp + 1));
        EXPECT_TRUE(signin::signed_out_check(shell, start_address, panel_url));
        EXPECT_EQ(signin::last_signed_out_at().load(), stamp + 1);
        // WebKit clears in its own time: the other window looks again until the cookie is gone.
        std::size_t seen = server.reports().size();
        ASSERT_TRUE(shell.engine().navigate("other", server.origin() + "/after"));
        ASSERT_TRUE(harness.run_until([&] {
            const auto all = server.reports();
            if (all.size() == seen)
                return false;
            seen = all.size();
            if (all.back() == "after none")
                return true;
            (void)shell.engine().navigate("other", server.origin() + "/after");
            return false;
        }));
    };

    ASSERT_TRUE(shell.create_window(test_window("main", shell::local_url("index.html"))));
    ASSERT_TRUE(shell.create_window(test_window("other", "about:blank", {200, 100})));
    const auto ready = report_with("ready");
    ASSERT_TRUE(ready["stored"].is_null()) << "a key of this test's own";
    const std::string doc = ready.value("ready", "");
    shell.engine().evaluate_script("main", "probe('before')", shell::ScriptWorld::Page);
    EXPECT_EQ(report_with("probe"),
              (nlohmann::json{{"probe", "before"}, {"doc", doc}, {"stored", "kept"}}));
    const std::string shells = child_shells();
    ASSERT_FALSE(shells.empty());

    signin::last_signed_out_at() = 0;
    sign_out_elsewhere(terminal_panel);
    // Same document, same storage, and its shell still answers.
    shell.engine().evaluate_script("main", "probe('after')", shell::ScriptWorld::Page);
    EXPECT_EQ(report_with("probe"),
              (nlohmann::json{{"probe", "after"}, {"doc", doc}, {"stored", "kept"}}));
    EXPECT_EQ(child_shells(), shells);
    EXPECT_EQ(shell.current_url("main")->href(), shell::local_url("index.html"));
    const auto seen_now = server.reports();
    EXPECT_EQ(std::count(seen_now.begin(), seen_now.end(), "start"), 0);
    // What the page stored is still there for its next document.
    ASSERT_TRUE(shell.engine().navigate("main", shell::local_url("index.html")));
    const auto again = report_with("ready");
    EXPECT_EQ(again.value("stored", ""), "kept");
    EXPECT_NE(again.value("ready", ""), doc);

    // The file manager's edition has no page of its own to keep: the window goes to the start
    // address, and its document's shell ends with it.
    const std::size_t before = server.reports().size();
    sign_out_elsewhere("https://app.tovik.io/app/file-manager?standalone=1&sv=1");
    ASSERT_TRUE(harness.run_until([&] {
        const auto all = server.reports();
        return std::find(all.begin() + static_cast<long>(before), all.end(), "start") != all.end();
    }));
    EXPECT_EQ(shell.current_url("main")->href(), start_address);
    EXPECT_TRUE(harness.run_until([&] { return child_shells().empty(); }));
    ::unsetenv("TOVIK_SIGNIN_DIR");
}

} // namespace
} // namespace tovik::testing
