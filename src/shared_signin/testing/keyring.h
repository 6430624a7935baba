// The Secret Service of the test session, reached as the family's other apps reach it: through
// the library and through secret-tool. Every test names a service of its own, so tests never
// meet each other's record or a user's.
#pragma once

#include "platform/process/run_capture.h"
#include "platform/secret_store/secret_store.h"
#include "shared_signin/credential_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace tovik::signin::testing {

inline std::string test_service_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("io.tovik.test.") + info->test_suite_name() + "." +
                       info->name() + "." + std::to_string(::getpid());
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

inline bool have_session_bus() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

// Only what secret-tool needs: the programs and the session bus.
inline std::vector<std::string> secret_tool_environment() {
    return {"PATH=/usr/bin:/bin",
            std::string("DBUS_SESSION_BUS_ADDRESS=") + std::getenv("DBUS_SESSION_BUS_ADDRESS")};
}

// Stores `secret` as another app of the family would, with nothing but the shared attributes.
inline bool secret_tool_store(const std::string& service, const std::string& secret) {
    auto run = process::run_capture(
        "/bin/sh",
        {"-c", "printf %s \"$1\" | secret-tool store --label=\"$2\" service \"$2\" username shared",
         "sh", secret, service},
        {.environment = secret_tool_environment()});
    return run && run->status.success();
}

// The secret found under the shared attributes, exactly; nothing when secret-tool finds none.
inline std::optional<std::string> secret_tool_lookup(const std::string& service) {
    auto run = process::run_capture("/usr/bin/secret-tool",
                                    {"lookup", "service", service, "username", "shared"},
                                    {.environment = secret_tool_environment()});
    if (!run || !run->status.success())
        return std::nullopt;
    return run->output;
}

// Plants a stored text through the store layer, bypassing the record's own checks.
inline void plant_text(const SigninVault& vault, const std::string& text) {
    secret_store::ItemAddress address{
        kSchemaName, {{kServiceAttribute, vault.service}, {kUserNameAttribute, vault.user_name}}};
    ASSERT_TRUE(secret_store::write_text(address, vault.label(), text));
}

// Removes the test's record again, whatever the test left.
class VaultFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_session_bus())
            GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh";
        vault_ = SigninVault::for_service(test_service_name());
    }
    void TearDown() override {
        if (have_session_bus()) [[maybe_unused]]
            auto removed = delete_shared_record(vault_);
    }
    SigninVault vault_;
};

} // namespace tovik::signin::testing
