// The sign-out watch over a real Shell and a fake engine: the watcher's life within the shell's,
// what a check does once the main window is gone, and where the setup hook installs it.
#include "signin/signout_watch.h"

#include "main/setup_hook.h"
#include "platform/process/testing/temp_dir.h"
#include "shared_signin/signin_dir.h"
#include "shared_signin/signin_switch.h"
#include "signin/signin_profile.h"
#include "window_shell/fake_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace tovik::signin {
namespace {

const std::string kTerminal = "https://app.tovik.io/app/terminal";

using namespace std::chrono_literals;

class SignoutWatch : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TOVIK_SIGNIN_DIR", dir_.path.c_str(), 1);
        std::filesystem::create_directories(dir_.path);
        last_signed_out_at() = 0;
    }
    void TearDown() override {
        set_watcher_seams({});
        ::unsetenv("TOVIK_SIGNIN_DIR");
    }
    process::testing::TempDir scratch_;
    SigninDir dir_{scratch_.path() + "/signin", false};
};

// Destroying the shell stops the watcher in the middle of a sleep far longer than any test, and
// joins it: its thread has ended by the time the shell is gone, and never reaches the freed shell.
TEST_F(SignoutWatch, TheShellStopsAndJoinsItsWatcherBeforeItGoes) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    set_watcher_seams({.period = std::chrono::hours(1), .start_thread = [ended](auto body) {
                           return std::thread([ended, body] {
                               body();
                               *ended = true;
                           });
                       }});
    auto fake = std::make_unique<shell::FakeShell>();
    ASSERT_TRUE(fake->add_window("main"));
    ASSERT_TRUE(install_signout_watch(fake->shell(), kTerminal, kTerminal));
    EXPECT_FALSE(*ended);

    auto destroyed = std::async(std::launch::async, [&fake] { fake.reset(); });
    // A hang guard: a sleep that cannot be cut short would hold the shell for an hour.
    if (destroyed.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "the shell waits for its watcher's sleep";
        std::_Exit(1);
    }
    EXPECT_TRUE(*ended) << "the watcher thread still runs after its shell is gone";
}

// The watcher checks once a period and ends by itself once the main window is gone.
TEST_F(SignoutWatch, TheWatcherEndsOnceTheMainWindowIsGone) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    set_watcher_seams({.period = 10ms, .start_thread = [ended](auto body) {
                           return std::thread([ended, body] {
                               body();
                               *ended = true;
                           });
                       }});
    shell::FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    ASSERT_TRUE(fake.add_window("other"));
    ASSERT_TRUE(install_signout_watch(fake.shell(), kTerminal, kTerminal));
    ASSERT_TRUE(fake.engine().close("main"));
    for (int i = 0; i < 3000 && !*ended; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(*ended);
}

TEST_F(SignoutWatch, AThreadThatCannotStartIsReported) {
    set_watcher_seams({.start_thread = [](auto) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
    }});
    shell::FakeShell fake;
    ASSERT_TRUE(fake.add_window("main"));
    EXPECT_FALSE(install_signout_watch(fake.shell(), kTerminal, kTerminal));
}

// A sign-out seen after the main window has closed is still this process's newest: it is
// recorded and logged, and the check says that the window is gone.
TEST_F(SignoutWatch, ANewerStampAfterTheWindowIsGoneIsStillLoggedAndStored) {
    shell::FakeShell fake;
    ASSERT_TRUE(write_signed_out_at(dir_, 777));
    ::testing::internal::CaptureStderr();
    const bool window_left = signed_out_check(fake.shell(), kTerminal, kTerminal);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(window_left);
    EXPECT_EQ(last_signed_out_at().load(), 777);
    EXPECT_EQ(log, "[tovik-signin] signed out elsewhere: clearing this app's cookies and showing "
                   "the sign-in wall\n");
}

// The setup hook installs the offline page first and the sign-out watch after it: when the
// watcher's thread starts, a failed load of the main window already shows the offline page.
TEST_F(SignoutWatch, TheSetupHookInstallsTheWatchAfterTheOfflinePage) {
    ::unsetenv("TOVIK_SHARED_SIGNIN");
    set_signin_profile(
        {SigninVault::for_service("io.tovik.test.watch-order." + std::to_string(::getpid())),
         HttpClient{"https://127.0.0.1:9", std::nullopt, {}}});
    // The splash watchdog keeps the shell for the life of the process, as in the program: held
    // from a static, so that the leak checker counts it as still reachable.
    static auto* fake = new shell::FakeShell();
    bool offline_page_first = false;
    int started = 0;
    set_watcher_seams({.start_thread = [&](auto body) {
        ++started;
        fake->engine().clear_calls();
        (void)fake->engine().fail_load(
            "main", {"https://app.tovik.io/", shell::WebErrorStatus::CannotConnect});
        const auto calls = fake->engine().calls();
        offline_page_first =
            std::find(calls.begin(), calls.end(), "load_html main about:blank") != calls.end();
        return std::thread(body);
    }});
    ASSERT_TRUE(app::shell_setup(
        fake->shell(), app::LaunchConfig{"Tovik", "https://app.tovik.io/app/terminal?sv=1"}));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(offline_page_first);
}

} // namespace
} // namespace tovik::signin
