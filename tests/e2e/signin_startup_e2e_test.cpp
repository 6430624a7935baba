// The start-up sign-in of the real program (its test build, whose sign-in origin, certificate and
// service come from here) under the display: its one log line, its lock and its record.
#include "platform/process/spawn.h"
#include "platform/process/testing/temp_dir.h"
#include "shared_signin/credential_store.h"
#include "shared_signin/signin_dir.h"
#include "shared_signin/testing/https_test_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace tovik::testing {
namespace {

// Reads the child's output into `output` until it holds `wanted` (or a hang guard of a minute
// passes, or the output ends).
void read_until(process::ChildProcess& child, std::string& output, const std::string& wanted) {
    // Only a poll that times out adds to the count, so 600 waits of 100 ms make a minute of
    // silence in total, and arriving output does not reset it. The search runs over everything
    // collected so far, so text split between two reads is still found, and text already in
    // `output` ends the loop before any read.
    for (int waited = 0; waited < 600 && output.find(wanted) == std::string::npos;) {
        pollfd ready{child.output_fd(), POLLIN, 0};
        // Zero means a timeout and nothing else. A closed pipe is reported even though only POLLIN
        // was asked for, so the end of the output reaches the read below instead of using up the
        // wait.
        if (::poll(&ready, 1, 100) == 0) {
            ++waited;
            continue;
        }
        char buffer[4096];
        ssize_t n = ::read(child.output_fd(), buffer, sizeof buffer);
        // The function gives no verdict: after an end, an error or the hang guard it returns just
        // as it does after a match, so callers look for the text themselves.
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
}

process::SpawnOptions program_options(const std::vector<std::string>& env) {
    return {.program = TOVIK_APP_TEST_BUILD,
            .environment = env,
            .stdin_mode = process::StdinMode::Null,
            .output = process::OutputMode::Capture};
}

// Starts the program and collects its output until a line holding `wanted` is in, then ends it.
std::string output_until(const std::vector<std::string>& env, const std::string& wanted) {
    auto child = process::spawn(program_options(env));
    // The error text comes back as if it were output. It holds no sign-in line, so the caller's
    // comparison fails and prints the reason.
    if (!child)
        return "not started: " + child.error().text();
    std::string output;
    read_until(*child, output, wanted);
    (void)child->send_signal(SIGTERM);
    (void)child->wait();
    return output;
}

// Keeps whole lines in their order, and only where the tag is at the very start. A last line
// without a newline counts too.
std::vector<std::string> signin_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("[tovik-signin] "))
            lines.push_back(line);
    return lines;
}

// The whole environment of the program: the session's display and bus, scratch settings, and
// the sign-in's directory, service, origin and certificate.
std::vector<std::string> program_environment(const std::string& home, const std::string& dir,
                                             const std::string& service,
                                             const signin::testing::HttpsTestServer& api,
                                             const signin::testing::TestCertificate& certificate) {
    // Callers must have checked DISPLAY and DBUS_SESSION_BUS_ADDRESS first: a null pointer added
    // to a std::string is undefined behaviour. The tests here skip themselves when either is
    // missing.
    return {"PATH=/usr/bin:/bin",
            "HOME=" + home,
            std::string("DISPLAY=") + std::getenv("DISPLAY"),
            std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            "XDG_CONFIG_HOME=" + home + "/config",
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_CACHE_HOME=" + home + "/cache",
            "NO_AT_BRIDGE=1",
            "LANGUAGE=en",
            "TOVIK_SIGNIN_DIR=" + dir,
            "TOVIK_TEST_SIGNIN_SERVICE=" + service,
            "TOVIK_TEST_SIGNIN_ORIGIN=" + api.origin(),
            "TOVIK_TEST_SIGNIN_CA=" + certificate.cert()};
}

TEST(SigninStartup, OneLinePerOutcome) {
    const char* display = std::getenv("DISPLAY");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (display == nullptr || bus == nullptr)
        GTEST_SKIP() << "no display or session bus: run the tests through scripts/test.sh";
    signin::testing::TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    signin::testing::HttpsTestServer api(certificate);
    api.script(
        "/api/auth/refresh",
        {.body = R"({"token":"fresh-access-secret","refreshToken":"renewed-token-0123456"})"});
    api.script("/api/sso/ticket", {.body = R"({"ticket":"ticket-secret-0123456789"})"});
    // The process id in the service name keeps test runs going on at the same time from sharing a
    // record.
    const auto vault =
        signin::SigninVault::for_service("io.tovik.test.startup." + std::to_string(::getpid()));
    process::testing::TempDir scratch;
    const std::string dir = scratch.path() + "/signin";

    struct Case {
        const char* name;
        std::optional<std::string> switch_value;
        bool record;
        std::string line;
    };
    // The hand-off has to stay last: each round begins by deleting the record, and the checks
    // after the loop read the one it leaves. The "off" case stores a record as well, to show that
    // the switch wins over it, even with spaces around the 0.
    const Case cases[] = {
        {"off", " 0 ", true, "[tovik-signin] start: off"},
        {"no record", std::nullopt, false, "[tovik-signin] start: own sign-in (no-record)"},
        {"hand-off", std::nullopt, true,
         "[tovik-signin] start: shared session \u2192 ticket hand-off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory left by an earlier case would break the check that "off" makes none.
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(signin::delete_shared_record(vault));
        if (c.record) {
            ASSERT_TRUE(signin::store_shared_record(
                vault, signin::SharedRecord::make("user-1", "stored-token-0123456")->to_json()));
        }
        auto env = program_environment(scratch.path(), dir, vault.service, api, certificate);
        // Without a value the variable is absent from the environment, not set to an empty string.
        if (c.switch_value)
            env.push_back("TOVIK_SHARED_SIGNIN=" + *c.switch_value);
        // Waits for the part all three outcomes share, so a wrong outcome shows up in the
        // comparison at once instead of after the hang guard.
        std::string output = output_until(env, "[tovik-signin] start:");
        // Comparing whole lists also fails on a missing line or a second sign-in line.
        EXPECT_EQ(signin_lines(output), std::vector<std::string>{c.line}) << output;
        EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
        EXPECT_EQ(std::filesystem::exists(dir), c.switch_value == std::nullopt)
            << "switched off, the sign-in directory is not even made";
        // The beginning of a token is enough to find it, and the whole output is searched, not
        // just the sign-in lines.
        for (const char* secret :
             {"stored-token", "fresh-access-secret", "renewed-token", "ticket-secret"})
            EXPECT_EQ(output.find(secret), std::string::npos) << secret;
    }
    // Loading can fail, or succeed and find no record, hence the two checks. The hand-off began
    // with stored-token-0123456, so finding the renewed token shows that the refresh answer was
    // written back.
    auto renewed = signin::load_shared_record(vault);
    ASSERT_TRUE(renewed && renewed->has_value());
    EXPECT_EQ((*renewed)->refresh_token, "renewed-token-0123456");
    // One server serves all three cases, so this is a total: 0 for "off", 0 for "no record" and 2
    // for the hand-off.
    EXPECT_EQ(api.seen().size(), 2u) << "only the hand-off sent requests";
    (void)signin::delete_shared_record(vault);
}

// The application's own watch: once started with the shared sign-in on, a newer stamp that
// another app writes makes it reset its main window.
TEST(SigninStartup, TheRunningApplicationNoticesASignOutElsewhere) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no display or session bus: run the tests through scripts/test.sh";
    signin::testing::TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    signin::testing::HttpsTestServer api(certificate);
    // Nothing is stored under this service, which is why the start line below reports no record.
    const auto vault =
        signin::SigninVault::for_service("io.tovik.test.watching." + std::to_string(::getpid()));
    process::testing::TempDir scratch;
    const std::string dir = scratch.path() + "/signin";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(signin::write_signed_out_at(signin::SigninDir{dir, false}, 1000));

    auto child = process::spawn(
        program_options(program_environment(scratch.path(), dir, vault.service, api, certificate)));
    ASSERT_TRUE(child) << child.error().text();
    std::string output;
    // The newer stamp must wait for this line. Written earlier, 1001 could be the stamp the
    // program starts with, and nothing would then count as newer.
    read_until(*child, output, "[tovik-signin] start:");
    ASSERT_NE(output.find("[tovik-signin] start: own sign-in (no-record)"), std::string::npos)
        << output;
    const std::string reset =
        "[tovik-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in "
        "wall";
    // The stamp it started with is not a sign-out elsewhere; a newer one is.
    ASSERT_TRUE(signin::write_signed_out_at(signin::SigninDir{dir, false}, 1001));
    read_until(*child, output, reset);
    (void)child->send_signal(SIGTERM);
    (void)child->wait();
    // Checked only after the program has been stopped and waited for, so a failure here leaves no
    // process behind.
    EXPECT_NE(output.find(reset), std::string::npos) << output;
}

// A sign-out watcher whose thread cannot start ends the application, as any thread of its
// start-up would.
TEST(SigninStartup, AWatcherThreadThatCannotStartEndsTheApplication) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no display or session bus: run the tests through scripts/test.sh";
    signin::testing::TestCertificate certificate;
    ASSERT_TRUE(certificate.ok());
    signin::testing::HttpsTestServer api(certificate);
    process::testing::TempDir scratch;
    auto env = program_environment(scratch.path(), scratch.path() + "/signin",
                                   "io.tovik.test.no-thread." + std::to_string(::getpid()), api,
                                   certificate);
    env.push_back("TOVIK_TEST_WATCHER_THREAD=fail");
    auto child = process::spawn(program_options(env));
    ASSERT_TRUE(child) << child.error().text();
    std::string output;
    read_until(*child, output, "failed to spawn thread\n");
    const bool said_so = output.find("failed to spawn thread\n") != std::string::npos;
    // The signal is sent only when the message never came, so that the wait below can end.
    // Otherwise the program is left to exit by itself, and the status is its own.
    if (!said_so)
        (void)child->send_signal(SIGTERM);
    auto status = child->wait();
    EXPECT_TRUE(said_so) << output;
    ASSERT_TRUE(status);
    // The kind is compared along with the code, so an end by a signal does not pass as an exit
    // with 101.
    EXPECT_EQ(*status, (process::ExitStatus{process::ExitKind::Exited, 101})) << output;
}

} // namespace
} // namespace tovik::testing
