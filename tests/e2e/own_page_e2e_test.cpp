// The real dispatcher behind the real shell: only the application's own main page may report
// that it is ready, and only the application's pages reach the machine.
#include "common/build_settings.h"
#include "main/command_table.h"
#include "main/page_state.h"
#include "report_server.h"
#include "reporting_handler.h"
#include "shell_harness.h"
#include "window_shell/local_origin.h"
#include "window_shell/state_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovik::testing {
namespace {

// Runs the command table's dispatcher behind a live shell and checks which documents it obeys,
// judging by window label and by the address the document was loaded under. The first test gives
// every page a beacon that sends its outcome to a local HTTP server, since a refused page has no
// other way to tell. The second routes commands to three dispatchers and reads the answers through
// a handler that takes the report command before any dispatcher sees it. Both wait for one load to
// report before starting the next, because the expected values depend on that order.
TEST(OwnPage, OnlyTheMainWindowOnOurOriginOrThePanelHostIsReady) {
    ReportServer server;
    std::string beacon = "<script>const beacon = (m) => { new Image().src = '" + server.origin() +
                         "/report?m=' + encodeURIComponent(m); };"
                         "T.invoke('tovik_app_ready', {}).then(() => beacon(location.href + ' "
                         "null'), (e) => beacon(location.href + ' ' + e));</script>";
    // Shared ownership lets the copyable handler lambda below keep the dispatcher alive for as
    // long as the shell may call it.
    auto dispatcher = std::make_shared<app::Dispatcher>(
        app::command_table(std::string(settings::default_panel_url)));
    ShellHarness harness;
    if (!harness.start(
            {{"/index.html", page(beacon)}},
            [dispatcher](shell::CommandRequest& request) { return dispatcher->invoke(request); }))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";

    const std::string panel = "https://" + std::string(settings::panel_host) + "/app/x?y=1";
    const std::string globe = "https://" + std::string(settings::globe_host) + "/";
    ASSERT_TRUE(harness.shell().create_window(test_window("main", "about:blank")));
    ASSERT_TRUE(harness.shell().engine().load_html("main", page(beacon), globe));
    ASSERT_TRUE(
        harness.shell().create_window(test_window("private-1", shell::local_url("index.html"))));
    // Both refusals must be in before "main" is loaded again; a new document would replace the
    // first one, perhaps before its beacon went out.
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 2; }));
    ASSERT_TRUE(harness.shell().engine().load_html("main", page(beacon), panel));
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 3; }));
    ASSERT_TRUE(harness.shell().engine().navigate("main", shell::local_url("index.html")));
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 4; }));

    auto reports = server.reports();
    // Two windows race for the first two places, so only those are sorted: "https" comes before
    // "tovik". The last two were awaited one at a time and keep their order of arrival, which
    // shows that "main" changed from refused to ready.
    std::sort(reports.begin(), reports.begin() + 2);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           globe + " ready: not the application's own page",
                           "tovik://localhost/index.html ready: not the application's own page",
                           panel + " null",
                           "tovik://localhost/index.html null",
                       }));
    // The same flag covers the whole process, so this only shows that an accepted call has set it
    // by now.
    EXPECT_TRUE(app::PAGE_READY.load());
}

// Each edition's dispatcher with states of its own, so that one shell serves every group.
class EditionDispatcher {
  public:
    // States are registered before the dispatcher is built, which is why the dispatcher sits in an
    // optional. Its lookup captures this, so an object of this class must stay where it was
    // constructed.
    explicit EditionDispatcher(std::string panel_url) {
        app::register_managed_states(states_, panel_url);
        dispatcher_.emplace(app::command_table(panel_url),
                            [this](std::type_index type) { return states_.get(type); });
    }
    bool invoke(shell::CommandRequest& request) { return dispatcher_->invoke(request); }

  private:
    // Declared before the dispatcher and so destroyed after it: the lookup never outlives the
    // states it reads.
    shell::StateRegistry states_;
    std::optional<app::Dispatcher> dispatcher_;
};

TEST(OwnPage, OnlyTheApplicationsPagesReachTheMachine) {
    const std::string host = "https://" + std::string(settings::panel_host);
    EditionDispatcher files(host + "/app/file-manager?standalone=1");
    EditionDispatcher monitor(host + "/app/system-monitor?standalone=1");
    EditionDispatcher remote(host + "/app/remote-desktop?standalone=1");
    std::vector<std::pair<std::string, nlohmann::json>> reports;
    ShellHarness harness;
    auto record = [&](const std::string& label, const nlohmann::json& message) {
        reports.emplace_back(label, message);
    };
    // Commands are sorted by prefix: sysmon_run goes to the monitor edition and tovik_rd_info to
    // the remote one. The rest, including the update and store commands, fall to the file manager
    // edition.
    auto handler = reporting_to(record, [&](shell::CommandRequest& request) {
        if (request.command.starts_with("sysmon_"))
            return monitor.invoke(request);
        if (request.command.starts_with("tovik_rd_"))
            return remote.invoke(request);
        return files.invoke(request);
    });
    if (!harness.start({}, handler))
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";

    // One command of each group; none would do harm here if it ran.
    const std::string calls = page(R"(<script>
(async () => {
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
  const out = {};
  out.files = await settle(T.invoke('fm_preview', { path: '/etc/shadow' }));
  out.list = await settle(T.invoke('fm_list', { path: '/' }));
  out.monitor = await settle(T.invoke('sysmon_run', { cmd: '/bin/true' }));
  out.remote = await settle(T.invoke('tovik_rd_info', {}));
  out.update = await settle(T.invoke('tovik_update_begin', { filename: 'setup.deb' }));
  out.installed = await settle(T.invoke('tovik_dolmek_installed', {}));
  out.cancel = await settle(T.invoke('tovik_dolmek_cancel', {}));
  out.launch = await settle(T.invoke('tovik_dolmek_launch', { path: '/nonexistent' }));
  await report(out);
})();
</script>)");
    ASSERT_TRUE(harness.shell().create_window(test_window("private-1", "about:blank")));
    // A sibling host under the platform's domain. The refusals expected below carry the
    // dispatcher's wording and not the "not allowed by ACL" of the shell, so these calls pass
    // admission and are stopped by the second check.
    ASSERT_TRUE(harness.shell().engine().load_html(
        "private-1", calls, "https://status." + std::string(settings::platform_domain) + "/"));
    // Waiting here fixes the order of the reports: index 0 is the stranger and index 1 the panel
    // page.
    ASSERT_TRUE(harness.run_until([&] { return reports.size() == 1; }));
    ASSERT_TRUE(harness.shell().create_window(test_window("private-2", "about:blank")));
    ASSERT_TRUE(harness.shell().engine().load_html("private-2", calls, host + "/app/x"));
    ASSERT_TRUE(harness.run_until([&] { return reports.size() == 2; }));

    // Builds the whole settled value, so refused("store") equals {"err": "store: not the
    // application's own page"} and a call that succeeded can't match it.
    auto refused = [](std::string_view group) {
        return nlohmann::json{{"err", std::string(group) + ": not the application's own page"}};
    };
    const auto& stranger = reports[0].second;
    EXPECT_EQ(reports[0].first, "private-1");
    EXPECT_EQ(stranger["files"], refused("file manager"));
    EXPECT_EQ(stranger["list"], refused("file manager"));
    EXPECT_EQ(stranger["monitor"], refused("system monitor"));
    EXPECT_EQ(stranger["remote"], refused("remote desktop"));
    EXPECT_EQ(stranger["update"], refused("update"));
    for (const char* command : {"installed", "cancel", "launch"})
        EXPECT_EQ(stranger[command], refused("store")) << command;

    // The panel host in a child window keeps the file listing and the store.
    const auto& panel = reports[1].second;
    EXPECT_EQ(reports[1].first, "private-2");
    EXPECT_TRUE(panel["list"]["ok"].contains("entries")) << panel["list"];
    EXPECT_TRUE(panel["installed"].contains("ok")) << panel["installed"];
    EXPECT_TRUE(panel["cancel"].contains("ok")) << panel["cancel"];
    // The path does not exist, so the launch may well fail; what matters is that it fails for
    // another reason than the page's origin.
    EXPECT_NE(panel["launch"], refused("store"));
}

} // namespace
} // namespace tovik::testing
