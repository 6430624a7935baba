// An edition that shows its panel, through the real setup hook, sign-in and engine: the main
// window's first address is the hand-off address when the start-up sign-in carries a stored
// sign-in over, else the start address; the offline page's retries go to the start address.
#include "shell_harness.h"

#include "main/command_table.h"
#include "main/dispatcher.h"
#include "main/setup_hook.h"
#include "manifest/editions.h"
#include "platform/process/testing/temp_dir.h"
#include "shared_signin/credential_store.h"
#include "shared_signin/shared_record.h"
#include "shared_signin/testing/https_test_server.h"
#include "signin/signin_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovik::testing {
namespace {

struct Loads {
    std::vector<std::string> failed;
    bool no_display = false;
};

// Starts the file manager's setup hook against a sign-in server on 127.0.0.1 whose certificate
// the engine does not trust, so that every load of the main window fails and is recorded; runs
// until `wanted` loads have failed.
Loads start_file_manager(bool stored_sign_in, std::size_t wanted) {
    Loads loads;
    process::testing::TempDir scratch;
    ::setenv("TOVIK_SIGNIN_DIR", (scratch.path() + "/signin").c_str(), 1);
    ::unsetenv("TOVIK_SHARED_SIGNIN");
    signin::testing::TestCertificate certificate;
    EXPECT_TRUE(certificate.ok());
    signin::testing::HttpsTestServer api(certificate);
    api.script("/api/auth/refresh",
               {.body = R"({"token":"fresh-access","refreshToken":"renewed-token-0123456"})"});
    api.script("/api/sso/ticket", {.body = R"({"ticket":"ticket-0123456789abcdef"})"});
    const auto vault =
        signin::SigninVault::for_service("io.tovik.test.edition." + std::to_string(::getpid()));
    signin::set_signin_profile({vault, signin::HttpClient{api.origin(), certificate.cert(), {}}});
    EXPECT_TRUE(signin::delete_shared_record(vault));
    if (stored_sign_in) {
        EXPECT_TRUE(signin::store_shared_record(
            vault, signin::SharedRecord::make("user-1", "stored-token-0123456")->to_json()));
    }

    const manifest::Edition& edition = manifest::editions::file_manager;
    auto dispatcher =
        std::make_shared<app::Dispatcher>(app::command_table(std::string(edition.panel_url)));
    ShellHarness harness;
    if (!harness.start({}, [dispatcher](shell::CommandRequest& request) {
            return dispatcher->invoke(request);
        })) {
        loads.no_display = true;
        return loads;
    }
    const std::string start = api.origin() + "/app/file-manager?standalone=1&sv=1.0.0.5";
    auto setup = app::shell_setup(harness.shell(), {"File Manager", start, edition});
    EXPECT_TRUE(setup.ok()) << setup.error().text();
    EXPECT_TRUE(harness.shell().add_load_failed_handler(
        "main", [&](std::string_view, const shell::LoadFailure& failure) {
            loads.failed.push_back(failure.uri);
        }));
    EXPECT_TRUE(harness.run_until([&] { return loads.failed.size() >= wanted; }));
    (void)signin::delete_shared_record(vault);
    return loads;
}

TEST(EditionMainWindow, AStoredSignInOpensThePanelThroughItsHandOffAddressOnce) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
    // The first load and the offline page's first retry, 10 s later.
    Loads loads = start_file_manager(true, 2);
    if (loads.no_display)
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_EQ(loads.failed.size(), 2u);
    const std::string origin = loads.failed[1].substr(0, loads.failed[1].find("/app/"));
    EXPECT_EQ(loads.failed[0], origin +
                                   "/api/sso/session?ticket=ticket-0123456789abcdef"
                                   "&next=%2Fapp%2Ffile-manager%3Fstandalone%3D1%26sv%3D1.0.0.5");
    EXPECT_EQ(loads.failed[1], origin + "/app/file-manager?standalone=1&sv=1.0.0.5")
        << "the ticket is spent by the first load";
}

TEST(EditionMainWindow, WithoutASignInThePanelsStartAddressLoads) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
    Loads loads = start_file_manager(false, 1);
    if (loads.no_display)
        GTEST_SKIP() << "no display: run the tests through scripts/test.sh, which starts Xvfb";
    ASSERT_EQ(loads.failed.size(), 1u);
    EXPECT_TRUE(loads.failed[0].ends_with("/app/file-manager?standalone=1&sv=1.0.0.5"))
        << loads.failed[0];
    EXPECT_TRUE(loads.failed[0].starts_with("https://127.0.0.1:")) << loads.failed[0];
}

} // namespace
} // namespace tovik::testing
