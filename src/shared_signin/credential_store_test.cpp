#include "shared_signin/credential_store.h"

#include "platform/process/testing/temp_dir.h"
#include "testing/keyring.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tovik::signin {
namespace {

using testing::VaultFixture;

const std::string kToken16 = "abcdefghijklmnop";

class CredentialStore : public VaultFixture {};

TEST_F(CredentialStore, StoredTexts) {
    const std::string token = R"("refresh_token":"abcdefghijklmnop")";
    const std::string user = R"("user_id":"u1")";
    auto object = [&](const std::string& v, const std::string& user_id, const std::string& rt,
                      const std::string& rest = "") {
        return "{\"v\":" + v + ",\"user_id\":\"" + user_id + "\",\"refresh_token\":\"" + rt + "\"" +
               rest + "}";
    };
    struct Case {
        std::string stored;
        std::optional<SharedRecord> expected;
    };
    auto record = [](std::string user_id, std::string rt, std::int64_t at) {
        return std::optional<SharedRecord>(SharedRecord{1, std::move(user_id), std::move(rt), at});
    };
    const Case cases[] = {
        {object("1", "u1", kToken16, ",\"updated_at\":7"), record("u1", kToken16, 7)},
        {object("1", "u1", kToken16), record("u1", kToken16, 0)},
        {" \t\r\n" + object("1", "u1", kToken16) + "\n ", record("u1", kToken16, 0)},
        {object("1", "u1", kToken16) + "x", std::nullopt},
        {object("1", "u1", kToken16) + "{}", std::nullopt},
        {"\xEF\xBB\xBF" + object("1", "u1", kToken16), std::nullopt},
        {"{" + user + "," + token + R"(,"v":1,"extra":[1,{"v":2}],"updated_at":-5})",
         record("u1", kToken16, -5)},
        {"{" + user + "," + token + R"(,"v":1,"user_id":"u2"})", std::nullopt},
        {"{" + user + "," + token + R"(,"v":1,"x":{"a":1,"a":2}})", record("u1", kToken16, 0)},
        {"{" + user + "," + token + "}", std::nullopt},
        {R"([1,"u1","abcdefghijklmnop"])", record("u1", kToken16, 0)},
        {R"([1,"u1","abcdefghijklmnop",99])", record("u1", kToken16, 99)},
        {R"([1,"u1"])", std::nullopt},
        {R"([1,"u1","abcdefghijklmnop",99,0])", std::nullopt},
        {object("0", "u1", kToken16), std::nullopt},
        {object("2", "u1", kToken16), std::nullopt},
        {object("256", "u1", kToken16), std::nullopt},
        {object("1.0", "u1", kToken16), std::nullopt},
        {object("1e0", "u1", kToken16), std::nullopt},
        {object("\"1\"", "u1", kToken16), std::nullopt},
        {object("null", "u1", kToken16), std::nullopt},
        {object("1", "u1", kToken16, ",\"updated_at\":9223372036854775807"),
         record("u1", kToken16, INT64_MAX)},
        {object("1", "u1", kToken16, ",\"updated_at\":-9223372036854775808"),
         record("u1", kToken16, INT64_MIN)},
        {object("1", "u1", kToken16, ",\"updated_at\":9223372036854775808"), std::nullopt},
        {object("1", "u1", kToken16, ",\"updated_at\":1.5"), std::nullopt},
        {object("1", "u1", kToken16, ",\"updated_at\":null"), std::nullopt},
        // The rules' edges, for the user id and then the refresh token.
        {object("1", "", kToken16), std::nullopt},
        {object("1", "a", kToken16), record("a", kToken16, 0)},
        {object("1", std::string(64, 'a'), kToken16), record(std::string(64, 'a'), kToken16, 0)},
        {object("1", std::string(65, 'a'), kToken16), std::nullopt},
        {object("1", "u.1", kToken16), std::nullopt},
        {object("1", "u1", std::string(15, 'b')), std::nullopt},
        {object("1", "u1", std::string(16, 'b')), record("u1", std::string(16, 'b'), 0)},
        {object("1", "u1", std::string(4096, 'b')), record("u1", std::string(4096, 'b'), 0)},
        {object("1", "u1", std::string(4097, 'b')), std::nullopt},
        {object("1", "u1", "abcdefghijklmno%"), std::nullopt},
        // Escapes are decoded before the rules apply.
        {object("1", "u\\u0031", "abcdefghijklmno\\/"), record("u1", "abcdefghijklmno/", 0)},
        {object("1", "u1", "abcdefghijklmno\\n"), std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        testing::plant_text(vault_, c.stored);
        auto loaded = load_shared_record(vault_);
        ASSERT_TRUE(loaded) << loaded.error().text();
        EXPECT_EQ(loaded.value(), c.expected) << c.stored.substr(0, 200);
        // A text that does not count as a record is left where it is.
        EXPECT_EQ(testing::secret_tool_lookup(vault_.service), c.stored) << c.stored.substr(0, 200);
    }
}

TEST_F(CredentialStore, NoRecordReadsAsNoneAndDeletes) {
    auto loaded = load_shared_record(vault_);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->has_value());
    EXPECT_TRUE(delete_shared_record(vault_));
}

TEST_F(CredentialStore, StoredRecordIsWhatSecretToolFinds) {
    auto record = SharedRecord::make("user-7", "rt/with+all.chars=_~-0123");
    ASSERT_TRUE(record);
    ASSERT_TRUE(store_shared_record(vault_, record->to_json()));
    EXPECT_EQ(testing::secret_tool_lookup(vault_.service), record->to_json());
    // Storing again replaces the secret rather than adding a second item.
    auto next = SharedRecord::make("user-7", "another-token-0123456");
    ASSERT_TRUE(store_shared_record(vault_, next->to_json()));
    EXPECT_EQ(testing::secret_tool_lookup(vault_.service), next->to_json());
    EXPECT_EQ(load_shared_record(vault_).value(), next);
    ASSERT_TRUE(delete_shared_record(vault_));
    EXPECT_EQ(testing::secret_tool_lookup(vault_.service), std::nullopt);
}

TEST_F(CredentialStore, ItemPlantedBySecretToolIsRead) {
    const std::string text =
        R"({"updated_at":5,"refresh_token":"abcdefghijklmnop","user_id":"x","v":1})";
    ASSERT_TRUE(testing::secret_tool_store(vault_.service, text));
    auto loaded = load_shared_record(vault_);
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded.value(), (SharedRecord{1, "x", "abcdefghijklmnop", 5}));
    // Writing goes to that same item, and deleting removes it.
    auto record = SharedRecord::make("y", "abcdefghijklmnopq");
    ASSERT_TRUE(store_shared_record(vault_, record->to_json()));
    EXPECT_EQ(testing::secret_tool_lookup(vault_.service), record->to_json());
    ASSERT_TRUE(delete_shared_record(vault_));
    EXPECT_EQ(testing::secret_tool_lookup(vault_.service), std::nullopt);
}

TEST_F(CredentialStore, RecordTooLargeToStoreLeavesTheOldOne) {
    auto old = SharedRecord::make("u", kToken16);
    ASSERT_TRUE(store_shared_record(vault_, old->to_json()));
    auto large = SharedRecord::make("u", std::string(4096, 'a'));
    ASSERT_TRUE(large) << "a valid record";
    EXPECT_FALSE(store_shared_record(vault_, large->to_json()));
    EXPECT_EQ(load_shared_record(vault_).value(), old);

    // The limit itself, in UTF-16 code units of the JSON text.
    SharedRecord edge{1, "u", "", 0};
    const std::size_t fixed = edge.to_json().size();
    edge.refresh_token = std::string(kMaxRecordUtf16Units - fixed, 'a');
    EXPECT_TRUE(store_shared_record(vault_, edge.to_json()));
    edge.refresh_token += 'a';
    EXPECT_FALSE(store_shared_record(vault_, edge.to_json()));
}

} // namespace
} // namespace tovik::signin

namespace tovik::signin {
namespace {

// Locking the login collection would disturb every other test of the session, so this one runs
// in a session of its own, with a keyring daemon of its own.
TEST(CredentialStoreLocked, LockedItemReadsAsFailureAndIsNotReportedDeleted) {
    process::testing::TempDir scratch;
    const std::string script = R"sh(
        eval "$(printf tovik-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" >/dev/null
        eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" >/dev/null
        "$1" store io.tovik.test.locked
        dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
            org.freedesktop.Secret.Service.Lock \
            array:objpath:/org/freedesktop/secrets/collection/login >/dev/null && echo locked
        "$1" load io.tovik.test.locked
        "$1" delete io.tovik.test.locked
        secret-tool search --all service io.tovik.test.locked username shared 2>&1 |
            grep -q '^\[' && echo still-there
        "$1" store io.tovik.test.locked
    )sh";
    const std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + scratch.path(),
                                       "XDG_DATA_HOME=" + scratch.path() + "/data",
                                       "XDG_RUNTIME_DIR=" + scratch.path(), "LANG=C.UTF-8"};
    auto run = process::run_capture("/usr/bin/dbus-run-session",
                                    {"--", "/bin/sh", "-c", script, "sh", SIGNIN_TEST_HELPER},
                                    {.environment = env});
    ASSERT_TRUE(run);
    std::string lines;
    std::istringstream output(run->output);
    for (std::string line; std::getline(output, line);)
        if (line.find(' ') == std::string::npos) // the daemons' own messages have spaces
            lines += line + ";";
    EXPECT_EQ(lines, "stored;locked;error;error;still-there;error;") << run->output;
}

} // namespace
} // namespace tovik::signin
