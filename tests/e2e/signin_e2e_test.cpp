// A sign-out made by another process resets the main window of the real shell under the display:
// its cookies are gone and it shows the start address.
#include "platform/process/run_capture.h"
#include "platform/process/testing/temp_dir.h"
#include "report_server.h"
#include "shell_harness.h"
#include "signin/signin_dir.h"
#include "signin/signin_switch.h"
#include "signin/signout_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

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
    std::atomic<bool> stop = false;
    std::thread watcher(
        [&] { signin::signout_watcher(harness.shell(), server.origin() + "/after", &stop); });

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
    stop = true;
    watcher.join();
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
        (void)signin::signed_out_check(harness.shell(), server.origin() + "/after");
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

} // namespace
} // namespace tovik::testing
