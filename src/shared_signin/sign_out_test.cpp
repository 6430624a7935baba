/*
 * Runs sign_out_everywhere against a test vault, a scratch directory and a local HTTPS server, and
 * checks what each run did to all three. A test first plants the stored text and the marker it
 * needs, then builds a handle from the fixture's members and signs out. The stored text is looked
 * up through a testing helper and not through the code under test. The last two tests cover the
 * refusals, where the record and the marker must stay as they were.
 */
#include "shared_signin/sign_out.h"

#include "platform/process/testing/temp_dir.h"
#include "shared_signin/signin_clock.h"
#include "testing/helper_process.h"
#include "testing/https_test_server.h"
#include "testing/keyring.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovik::signin {
namespace {

using namespace std::chrono_literals;

const std::string kToken = "refresh-token-0123456789";

// The file's bytes as they are, final newline included, so a test can check the exact form, which
// the number from read_signed_out_at would not show. Nothing when the file cannot be opened.
std::optional<std::string> marker_text(const SigninDir& dir) {
    std::ifstream in(dir.path / "signed-out-at");
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SignOut : public testing::VaultFixture {
  protected:
    void SetUp() override {
        VaultFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        ASSERT_TRUE(certificate_.ok());
        server_.script("/api/auth/logout", {.status = 200, .body = "{}"});
    }
    SharedSignin handle(bool server_up = true) const {
        HttpClient client{server_.origin(), certificate_.cert(), {}};
        // Only the client's origin changes; the fixture's server keeps running, so its list of
        // seen requests can show that none arrived.
        if (!server_up)
            client.origin = "https://127.0.0.1:9";
        return SharedSignin{vault_, dir_, kLockTimeout, client};
    }
    void store_valid_record() {
        auto record = SharedRecord::make("u1", kToken);
        ASSERT_TRUE(store_shared_record(vault_, record->to_json()));
    }

    // The order of these members matters: dir_ is built from scratch_ and server_ from
    // certificate_, and members are initialized in the order of declaration.
    process::testing::TempDir scratch_;
    SigninDir dir_{scratch_.path() + "/signin", false};
    testing::TestCertificate certificate_;
    testing::HttpsTestServer server_{certificate_};
};

TEST_F(SignOut, ValidRecordIsSentDeletedAndTheMarkerAdvances) {
    store_valid_record();
    const auto before = now_ms();
    auto result = sign_out_everywhere(handle());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result.value());
    auto seen = server_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/auth/logout");
    EXPECT_EQ(seen[0].body, R"({"everywhere":true,"refreshToken":")" + kToken + "\"}");
    EXPECT_EQ(testing::secret_tool_lookup(vault_.service), std::nullopt);
    auto marker = marker_text(dir_);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->back(), '\n');
    EXPECT_GE(std::stoll(*marker), before);
    // stoll stops at the first character that is not a digit, so only writing the number out again
    // shows that nothing but the newline follows it.
    EXPECT_EQ(std::to_string(std::stoll(*marker)) + "\n", *marker) << "only the stamp";
    EXPECT_FALSE(std::filesystem::exists(dir_.path / "device.lock"));
}

TEST_F(SignOut, Outcomes) {
    struct Case {
        const char* name;
        std::optional<std::string> stored; // nothing: no record; "valid": a valid one
        bool server_up;
        std::optional<std::int64_t> previous_marker;
        bool result;
        std::size_t requests;
    };
    const std::int64_t hour_ahead = now_ms() + 3600000;
    // The result tells whether a valid record was there, not whether the platform heard of it:
    // with the server down it is still true. Invalid texts give false and send no request, yet
    // they are deleted.
    const Case cases[] = {
        {"server down", "valid", false, std::nullopt, true, 0},
        {"no record", std::nullopt, true, std::nullopt, false, 0},
        {"invalid stored text", R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
         true, std::nullopt, false, 0},
        {"not json", "garbage", true, std::nullopt, false, 0},
        {"marker in the future", "valid", true, hour_ahead, true, 1},
        {"largest marker", std::nullopt, true, INT64_MAX, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's list grows through all the cases, so each one counts from where it began.
        const std::size_t seen_before = server_.seen().size();
        if (c.stored == "valid")
            store_valid_record();
        else if (c.stored)
            testing::plant_text(vault_, *c.stored);
        // The cases share one directory, and a marker left by the case before would influence the
        // next stamp.
        std::filesystem::remove(dir_.path / "signed-out-at");
        if (c.previous_marker) {
            std::filesystem::create_directories(dir_.path);
            ASSERT_TRUE(write_signed_out_at(dir_, *c.previous_marker));
        }
        const auto before = now_ms();
        auto result = sign_out_everywhere(handle(c.server_up));
        ASSERT_TRUE(result) << result.error().word();
        EXPECT_EQ(result.value(), c.result);
        EXPECT_EQ(server_.seen().size() - seen_before, c.requests);
        EXPECT_EQ(testing::secret_tool_lookup(vault_.service), std::nullopt) << "deleted";
        auto stamp = read_signed_out_at(dir_);
        // Tested before the general case, since INT64_MAX + 1 would overflow in the test's own
        // sum.
        if (c.previous_marker == INT64_MAX)
            EXPECT_GE(stamp, before) << "wrapped, so the clock wins";
        else if (c.previous_marker)
            EXPECT_EQ(stamp, *c.previous_marker + 1);
        else
            EXPECT_GE(stamp, before);
    }
}

TEST_F(SignOut, LockHeldByAnotherProcessIsBusyAndChangesNothing) {
    store_valid_record();
    std::filesystem::create_directories(dir_.path);
    ASSERT_TRUE(write_signed_out_at(dir_, 1234));
    testing::RunningHelper holder({"hold", dir_.path.string(), "4500"});
    // Waiting for this line makes sure the other process has the lock before the sign-out asks for
    // it. The helper must then keep it past the 3000 ms of kLockTimeout, or the result would not
    // be busy.
    ASSERT_EQ(holder.first_line(), "held");
    auto result = sign_out_everywhere(handle());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().word(), "busy");
    EXPECT_TRUE(holder.finished_ok());
    EXPECT_TRUE(testing::secret_tool_lookup(vault_.service).has_value());
    EXPECT_EQ(read_signed_out_at(dir_), 1234);
    EXPECT_TRUE(server_.seen().empty());
}

TEST_F(SignOut, NoSecretServiceIsNoVaultAndChangesNothing) {
    store_valid_record();
    std::filesystem::create_directories(dir_.path);
    ASSERT_TRUE(write_signed_out_at(dir_, 1234));
    // A process of its own gets the dead bus address, so this one can still reach the store for
    // the lookup at the end.
    auto word = testing::run_helper(
        {"sign-out", vault_.service, dir_.path.string()},
        testing::helper_environment({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}));
    EXPECT_EQ(word, "no-vault");
    EXPECT_EQ(read_signed_out_at(dir_), 1234);
    EXPECT_FALSE(std::filesystem::exists(dir_.path / "device.lock")) << "released";
    EXPECT_TRUE(testing::secret_tool_lookup(vault_.service).has_value());
}

} // namespace
} // namespace tovik::signin
