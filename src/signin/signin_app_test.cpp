// The application's side of the sign-in against the real Secret Service, the in-process https
// server and a scratch sign-in directory: the start-up flow, the commands' jobs and the console
// switches of the real (test-build) program.
#include "platform/process/spawn.h"
#include "platform/process/testing/temp_dir.h"
#include "platform/secret_store/secret_store.h"
#include "shared_signin/sign_out.h"
#include "shared_signin/signin_switch.h"
#include "shared_signin/testing/helper_process.h"
#include "shared_signin/testing/https_test_server.h"
#include "shared_signin/testing/keyring.h"
#include "signin/signin_jobs.h"
#include "signin/startup_signin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace tovik::signin {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedReply;

const std::string kOldToken = "old-refresh-token-0123";
const std::string kNewToken = "new-refresh-token-4567";

class SigninApp : public testing::VaultFixture {
  protected:
    void SetUp() override {
        VaultFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(certificate_.ok());
        ASSERT_TRUE(server_.valid());
    }
    SharedSignin handle(bool server_up = true) const {
        HttpClient client{server_.origin(), certificate_.cert(), {}};
        if (!server_up)
            client.origin = "https://127.0.0.1:9";
        return SharedSignin{vault_, dir_, kLockTimeout, client};
    }
    void store(const std::string& user, const std::string& token) {
        ASSERT_TRUE(store_shared_record(vault_, SharedRecord::make(user, token)->to_json()));
    }
    std::optional<SharedRecord> stored() const {
        auto loaded = load_shared_record(vault_);
        return loaded ? loaded.value() : std::nullopt;
    }
    bool lock_file_left() const { return std::filesystem::exists(dir_.path / "device.lock"); }

    process::testing::TempDir scratch_;
    SigninDir dir_{scratch_.path() + "/signin", false};
    testing::TestCertificate certificate_;
    testing::HttpsTestServer server_{certificate_};
};

TEST_F(SigninApp, StartFlowOutcomes) {
    const std::string refreshed = R"({"token":"fresh-access","refreshToken":")" + kNewToken + "\"}";
    const std::string ticket = R"({"ticket":"ticket-0123456789abcdef"})";
    struct Case {
        const char* name;
        bool record;
        bool server_up;
        ScriptedReply refresh;
        ScriptedReply mint;
        std::optional<std::string> reason;
        std::optional<std::string> token_after; // nothing: no record afterwards
    };
    const Case cases[] = {
        {"no record",
         false,
         true,
         {.body = refreshed},
         {.body = ticket},
         "no-record",
         std::nullopt},
        {"offline", true, false, {.body = refreshed}, {.body = ticket}, "offline", kOldToken},
        {"refused", true, true, {.status = 401}, {.body = ticket}, "refused", std::nullopt},
        {"refresh 500", true, true, {.status = 500}, {.body = ticket}, "offline", kOldToken},
        {"refresh not JSON", true, true, {.body = "x"}, {.body = ticket}, "offline", kOldToken},
        {"refresh lacks a member",
         true,
         true,
         {.body = R"({"token":"a"})"},
         {.body = ticket},
         "offline",
         kOldToken},
        {"renewed token breaks the rules",
         true,
         true,
         {.body = R"({"token":"a","refreshToken":"0123456789"})"},
         {.body = ticket},
         "no-vault",
         kOldToken},
        {"mint 500", true, true, {.body = refreshed}, {.status = 500}, "offline", kNewToken},
        {"mint refused", true, true, {.body = refreshed}, {.status = 403}, "refused", std::nullopt},
        {"hand-off", true, true, {.body = refreshed}, {.body = ticket}, std::nullopt, kNewToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(delete_shared_record(vault_));
        if (c.record)
            store("user-1", kOldToken);
        server_.script("/api/auth/refresh", c.refresh);
        server_.script("/api/sso/ticket", c.mint);
        auto outcome = run_start_flow(handle(c.server_up), "https://app.tovik.io/app/terminal?x=1");
        EXPECT_EQ(outcome.reason, c.reason);
        auto record = stored();
        EXPECT_EQ(record.has_value(), c.token_after.has_value());
        if (record && c.token_after) {
            EXPECT_EQ(record->refresh_token, *c.token_after);
            EXPECT_EQ(record->user_id, "user-1");
        }
        EXPECT_FALSE(lock_file_left());
        if (!c.reason) {
            EXPECT_EQ(outcome.handoff_url, server_.origin() +
                                               "/api/sso/session?ticket=ticket-0123456789abcdef"
                                               "&next=%2Fapp%2Fterminal%3Fx%3D1");
            EXPECT_EQ(start_log_message(outcome), "start: shared session \u2192 ticket hand-off");
        } else {
            EXPECT_EQ(start_log_message(outcome), "start: own sign-in (" + *c.reason + ")");
        }
    }
    // The hand-off's requests: the stored token to refresh, the fresh access token to mint.
    auto seen = server_.seen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2].body, R"({"refreshToken":")" + kOldToken + "\"}");
    EXPECT_EQ(seen.back().headers.find("authorization")->second, "Bearer fresh-access");
}

// A request can take as long as the client's limits, as long as the 20 s after which an untouched
// lock looks abandoned; so a holder that writes or deletes the record after a request marks the
// lock as written again first, or another app could take the lock over while the record changes.
// The lock file is held open from the last request's arrival, and its last-write time read after
// the holder has removed it.
TEST_F(SigninApp, TheLockIsFreshWhenTheRecordChangesAfterARequest) {
    const std::string refreshed = R"({"token":"fresh-access","refreshToken":")" + kNewToken + "\"}";
    const std::string ticket = R"({"ticket":"ticket-0123456789abcdef"})";
    const std::string session =
        R"({"user":{"id":"user-2"},"token":"t","refreshToken":")" + kNewToken + "\"}";
    struct Case {
        const char* name;
        std::map<std::string, ScriptedReply> replies;
        std::string last_path;
        std::function<void()> run;
    };
    const std::vector<Case> cases{
        {"start: refresh refused, record deleted",
         {{"/api/auth/refresh", {.status = 401}}},
         "/api/auth/refresh",
         [&] { (void)run_start_flow(handle(), "https://app.tovik.io/"); }},
        {"start: mint refused, record deleted",
         {{"/api/auth/refresh", {.body = refreshed}}, {"/api/sso/ticket", {.status = 403}}},
         "/api/sso/ticket",
         [&] { (void)run_start_flow(handle(), "https://app.tovik.io/"); }},
        {"mint: record stored",
         {{"/api/sso/ticket", {.body = ticket}}, {"/api/sso/client-session", {.body = session}}},
         "/api/sso/client-session",
         [&] { EXPECT_TRUE(mint_task(handle(), "access").ok()); }},
        {"adopt: record stored",
         {{"/api/sso/client-session", {.body = session}}},
         "/api/sso/client-session",
         [&] { EXPECT_TRUE(adopt_task(handle(), "ticket-from-page").ok()); }},
        {"sign-out: record deleted",
         {{"/api/auth/logout", {.status = 204}}},
         "/api/auth/logout",
         [&] { EXPECT_TRUE(sign_out_everywhere(handle()).ok()); }},
    };
    constexpr auto kReplyDelay = 400ms;
    // Outside the loop: the server keeps the scripts, and with them the hooks, after a case.
    std::chrono::system_clock::time_point arrived;
    UniqueFd lock_file;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store("user-1", kOldToken);
        arrived = {};
        lock_file.reset();
        for (auto [path, reply] : c.replies) {
            if (path == c.last_path) {
                reply.head_delay = kReplyDelay;
                reply.on_arrival = [&] {
                    arrived = std::chrono::system_clock::now();
                    lock_file = UniqueFd(
                        ::open((dir_.path / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                };
            }
            server_.script(path, reply);
        }
        ::testing::internal::CaptureStderr();
        c.run();
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(lock_file_left());
        ASSERT_TRUE(lock_file) << "the lock was held during the request";
        struct stat info {};
        ASSERT_EQ(::fstat(lock_file.get(), &info), 0);
        const auto written = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        // Written after the reply came, not only before the request went out.
        EXPECT_GT(written, arrived + kReplyDelay / 2);
    }
    [[maybe_unused]] auto cleaned = delete_shared_record(vault_);
}

// The oldest the lock file looked, by its last-write time as stat reports it, while it existed
// between the sampler's start and stop.
class LockAgeSampler {
  public:
    explicit LockAgeSampler(std::filesystem::path path)
        : path_(std::move(path)), thread_([this] { sample(); }) {}
    ~LockAgeSampler() { stop(); }
    std::chrono::milliseconds stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return oldest_;
    }
    int samples() const { return samples_; }

  private:
    void sample() {
        while (!done_) {
            struct stat info {};
            if (::stat(path_.c_str(), &info) == 0) {
                const auto written = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(info.st_mtim.tv_sec) +
                        std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
                oldest_ = std::max(oldest_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now() - written));
                ++samples_;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    std::filesystem::path path_;
    std::atomic<bool> done_ = false;
    std::chrono::milliseconds oldest_{0};
    int samples_ = 0;
    std::thread thread_;
};

// A request may last as long as the client's limits allow, longer than the 20 s after which an
// untouched lock looks abandoned: its holder marks the lock as written all through it.
TEST_F(SigninApp, TheLockStaysFreshThroughASlowRequest) {
    server_.script("/api/sso/ticket",
                   {.body = R"({"ticket":"ticket-0123456789abcdef"})", .head_delay = 8s});
    server_.script(
        "/api/sso/client-session",
        {.body = R"({"user":{"id":"user-2"},"token":"t","refreshToken":")" + kNewToken + "\"}"});
    SharedSignin signin = handle();
    signin.client.limits = {4s, 30s, 30s};
    LockAgeSampler sampler(dir_.path / kLockName);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(mint_task(signin, "access").ok());
    (void)::testing::internal::GetCapturedStderr();
    const auto oldest = sampler.stop();
    EXPECT_GT(sampler.samples(), 100) << "the lock was held all through the request";
    EXPECT_LT(oldest, 5s) << oldest.count() << " ms";
    EXPECT_FALSE(lock_file_left());
}

// A session bus of the test's own whose Secret Service has stalled: it owns the service's name
// and never answers a call.
class StalledSecretService {
  public:
    explicit StalledSecretService(const std::string& dir) : address_("unix:path=" + dir + "/bus") {
        auto bus = process::spawn({.program = "/usr/bin/dbus-daemon",
                                   .args = {"--session", "--nofork", "--nopidfile",
                                            "--address=" + address_, "--print-address=1"},
                                   .environment = std::vector<std::string>{"PATH=/usr/bin:/bin"},
                                   .stdin_mode = process::StdinMode::Null,
                                   .output = process::OutputMode::CaptureStdoutOnly});
        if (!bus || first_line(*bus).empty())
            return;
        bus_ = std::move(*bus);
        auto service = process::spawn({.program = STALLED_SECRET_SERVICE,
                                       .environment = environment(),
                                       .stdin_mode = process::StdinMode::Null,
                                       .output = process::OutputMode::Capture});
        if (!service)
            return;
        service_ = std::move(*service);
        ready_ = first_line(service_) == "ready";
    }
    ~StalledSecretService() {
        for (auto* child : {&service_, &bus_})
            if (child->pid() > 0 && child->send_signal(SIGTERM))
                (void)child->wait();
    }
    bool ready() const { return ready_; }
    std::vector<std::string> environment() const {
        return {"PATH=/usr/bin:/bin", "HOME=/nonexistent", "LANG=C.UTF-8",
                "DBUS_SESSION_BUS_ADDRESS=" + address_};
    }

  private:
    static std::string first_line(process::ChildProcess& child) {
        std::string line;
        char c;
        while (::read(child.output_fd(), &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    std::string address_;
    process::ChildProcess bus_;
    process::ChildProcess service_;
    bool ready_ = false;
};

// With the credential store stalled, a holder of the device lock gives up at the store's deadline
// with "no-vault", and meanwhile its lock never looks abandoned to the family's other apps, which
// would take it over and could refresh the same rotating token.
TEST(SigninStalledStore, ALockHolderGivesUpBeforeItsLockLooksAbandoned) {
    process::testing::TempDir scratch;
    StalledSecretService store(scratch.path());
    ASSERT_TRUE(store.ready());
    const std::string dir = scratch.path() + "/signin";
    std::string answer;
    {
        LockAgeSampler sampler(std::filesystem::path(dir) / kLockName);
        answer =
            testing::run_helper({"sign-out", "io.tovik.test.stalled", dir}, store.environment());
        const auto oldest = sampler.stop();
        EXPECT_GT(sampler.samples(), 0) << "the lock was held while the store stalled";
        EXPECT_LT(oldest, kLockStaleAfter) << oldest.count() << " ms";
        EXPECT_LE(oldest, secret_store::kCallDeadline + 1s) << oldest.count() << " ms";
    }
    EXPECT_EQ(answer, "no-vault");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / kLockName));
}

TEST_F(SigninApp, StartFlowReadsTheMarkerEvenWhenTheLockIsBusy) {
    store("user-1", kOldToken);
    std::filesystem::create_directories(dir_.path);
    ASSERT_TRUE(write_signed_out_at(dir_, 1767225600123));
    last_signed_out_at() = 0;
    testing::RunningHelper holder({"hold", dir_.path.string(), "4500"});
    ASSERT_EQ(holder.first_line(), "held");
    auto outcome = run_start_flow(handle(), "https://app.tovik.io/app/terminal");
    EXPECT_EQ(outcome.reason, "busy");
    EXPECT_EQ(last_signed_out_at().load(), 1767225600123);
    EXPECT_TRUE(holder.finished_ok());
    EXPECT_EQ(stored()->refresh_token, kOldToken);
    EXPECT_TRUE(server_.seen().empty());
}

TEST_F(SigninApp, Jobs) {
    const std::string session =
        R"({"user":{"id":"user-2"},"token":"t","refreshToken":")" + kNewToken + "\"}";
    server_.script("/api/sso/ticket", {.body = R"({"ticket":"ticket-0123456789abcdef"})"});
    server_.script("/api/sso/client-session", {.body = session});
    struct Case {
        const char* name;
        bool mint; // else adopt
        std::string text;
        std::optional<std::string> word;
        std::string log;
    };
    const Case cases[] = {
        {"blank access", true, " \t ", "bad-token", "[tovik-signin] mint: bad-token\n"},
        {"blank ticket", false, "", "bad-ticket", "[tovik-signin] adopt: bad-ticket\n"},
        {"mint", true, " access-with-space", std::nullopt,
         "[tovik-signin] mint: shared record written\n"},
        {"adopt", false, "ticket-from-page", std::nullopt,
         "[tovik-signin] adopt: shared record written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store("user-1", kOldToken);
        const auto seen_before = server_.seen().size();
        ::testing::internal::CaptureStderr();
        auto outcome = c.mint ? mint_task(handle(), c.text) : adopt_task(handle(), c.text);
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(outcome.ok(), !c.word);
        if (c.word) {
            EXPECT_EQ(outcome.error().word(), *c.word);
            EXPECT_EQ(server_.seen().size(), seen_before) << "nothing sent";
            EXPECT_FALSE(std::filesystem::exists(dir_.path)) << "the lock was not touched";
            EXPECT_EQ(stored()->refresh_token, kOldToken);
        } else {
            EXPECT_EQ(stored(), (SharedRecord{1, "user-2", kNewToken, stored()->updated_at}));
            EXPECT_FALSE(lock_file_left());
        }
    }
    auto seen = server_.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].headers.find("authorization")->second, "Bearer  access-with-space");
    EXPECT_EQ(seen[1].body, R"({"ticket":"ticket-0123456789abcdef"})");
    EXPECT_EQ(seen[2].body, R"({"ticket":"ticket-from-page"})");
}

TEST_F(SigninApp, JobFailuresLeaveTheRecord) {
    store("user-1", kOldToken);
    server_.script("/api/sso/client-session",
                   {.body = R"({"user":{"id":"user-2"},"token":"t","refreshToken":"short"})"});
    EXPECT_EQ(adopt_task(handle(), "ticket").error().word(), "no-vault");
    server_.script("/api/sso/client-session", {.status = 401});
    EXPECT_EQ(adopt_task(handle(), "ticket").error().word(), "refused");
    EXPECT_EQ(adopt_task(handle(false), "ticket").error().word(), "unavailable");
    server_.script("/api/sso/ticket", {.body = "[]"});
    EXPECT_EQ(mint_task(handle(), "access").error().word(), "bad-reply");
    EXPECT_EQ(stored()->refresh_token, kOldToken);

    testing::RunningHelper holder({"hold", dir_.path.string(), "8000"});
    ASSERT_EQ(holder.first_line(), "held");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mint_task(handle(), "access").error().word(), "busy");
    EXPECT_EQ(forget_task(handle()).error().word(), "busy");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[tovik-signin] mint: busy\n[tovik-signin] forget: busy\n");
    EXPECT_TRUE(holder.finished_ok());

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(forget_task(handle()).value());
    EXPECT_FALSE(forget_task(handle()).value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[tovik-signin] forget: record removed\n[tovik-signin] forget: no record\n");
}

// The console switches of the program itself (its test build, whose sign-in origin, certificate
// and service come from here), with no display and nothing else of the caller's environment.
class ConsoleModes : public SigninApp {
  protected:
    struct Run {
        int code = -1;
        std::string output; // standard output alone
        std::string errors; // standard error alone
    };
    Run run(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
        std::vector<std::string> env{"PATH=/usr/bin:/bin",
                                     "HOME=" + scratch_.path(),
                                     "TOVIK_SIGNIN_DIR=" + dir_.path.string(),
                                     "TOVIK_TEST_SIGNIN_SERVICE=" + vault_.service,
                                     "TOVIK_TEST_SIGNIN_ORIGIN=" + server_.origin(),
                                     "TOVIK_TEST_SIGNIN_CA=" + certificate_.cert(),
                                     std::string("DBUS_SESSION_BUS_ADDRESS=") +
                                         std::getenv("DBUS_SESSION_BUS_ADDRESS")};
        for (auto& entry : extra_env) {
            auto name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
            env.push_back(entry);
        }
        // The shell only parts the two streams: the program's standard error goes to a file.
        const std::string errors_file = scratch_.path() + "/stderr";
        std::vector<std::string> shell_args{"-c", "exec \"$0\" \"$@\" 2>\"" + errors_file + "\"",
                                            TOVIK_APP_TEST_BUILD};
        shell_args.insert(shell_args.end(), args.begin(), args.end());
        auto result = process::run_capture("/bin/sh", shell_args, {.environment = env});
        if (!result)
            return {};
        std::ifstream errors(errors_file);
        return {result->status.kind == process::ExitKind::Exited ? result->status.code : -1,
                result->output, std::string(std::istreambuf_iterator<char>(errors), {})};
    }
};

TEST_F(ConsoleModes, StateAndSignOut) {
    server_.script("/api/auth/logout", {.status = 200, .body = "{}"});
    // Each line on its own stream; nothing else on either (no sign-in log line).
    auto expect_run = [](const Run& run, int code, const std::string& out, const std::string& err) {
        EXPECT_EQ(run.code, code);
        EXPECT_EQ(run.output, out);
        EXPECT_EQ(run.errors, err);
    };
    expect_run(run({"--tovik-signin-state"}), 0, "shared sign-in: signed out\n", "");
    store("user-1", kOldToken);
    expect_run(run({"https://app.tovik.io/app/x", "--tovik-signin-state"}), 0,
               "shared sign-in: signed in\n", "");

    expect_run(run({"--tovik-signout", "--tovik-signin-state"}), 0, "shared sign-in: signed in\n",
               "");
    EXPECT_TRUE(stored().has_value()) << "the state switch wins; nothing is signed out";

    expect_run(run({"--tovik-signout"}, {"TOVIK_SHARED_SIGNIN=0"}), 0,
               "shared sign-in: signed out (record removed)\n", "");
    EXPECT_FALSE(stored().has_value());
    ASSERT_EQ(server_.seen().size(), 1u);
    EXPECT_EQ(server_.seen()[0].path, "/api/auth/logout");
    EXPECT_GT(read_signed_out_at(dir_), 0);

    expect_run(run({"--tovik-signout"}), 0, "shared sign-in: signed out (no record)\n", "");

    expect_run(run({"--tovik-signout"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}), 2,
               "", "shared sign-in: sign-out failed (no-vault)\n");
    expect_run(
        run({"--tovik-signin-state"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"}), 0,
        "shared sign-in: signed out\n", "");
}

} // namespace
} // namespace tovik::signin
