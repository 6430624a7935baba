// The real dispatcher behind the real shell: only the application's own main page may report
// that it is ready.
#include "common/build_settings.h"
#include "main/command_table.h"
#include "main/page_state.h"
#include "report_server.h"
#include "shell_harness.h"
#include "window_shell/local_origin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovik::testing {
namespace {

TEST(OwnPage, OnlyTheMainWindowOnOurOriginOrThePanelHostIsReady) {
    ReportServer server;
    std::string beacon = "<script>const beacon = (m) => { new Image().src = '" + server.origin() +
                         "/report?m=' + encodeURIComponent(m); };"
                         "T.invoke('tovik_app_ready', {}).then(() => beacon(location.href + ' "
                         "null'), (e) => beacon(location.href + ' ' + e));</script>";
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
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 2; }));
    ASSERT_TRUE(harness.shell().engine().load_html("main", page(beacon), panel));
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 3; }));
    ASSERT_TRUE(harness.shell().engine().navigate("main", shell::local_url("index.html")));
    ASSERT_TRUE(harness.run_until([&] { return server.reports().size() == 4; }));

    auto reports = server.reports();
    std::sort(reports.begin(), reports.begin() + 2);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           globe + " ready: not the application's own page",
                           "tovik://localhost/index.html ready: not the application's own page",
                           panel + " null",
                           "tovik://localhost/index.html null",
                       }));
    EXPECT_TRUE(app::PAGE_READY.load());
}

} // namespace
} // namespace tovik::testing
