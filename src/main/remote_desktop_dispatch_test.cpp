// The remote-desktop commands through the real command table and dispatcher, in the remote-desktop
// edition and in the terminal edition.
//
// The application finds its helper beside its own executable, and the helper runs only the engine
// beside itself; so each test runs again in a process of its own, from a link to this test
// program in a scratch installation: the program, a copy of the real helper, and a fake engine in
// the "engine" folder beside them. A second fake engine lies under `ProgramFiles`, and a recording
// pkexec first on PATH runs the helper without elevation, with the cleared environment pkexec
// gives it. That process's whole environment is set here.
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "platform/process/spawn.h"
#include "platform/process/testing/temp_dir.h"
#include "remote/helper_request.h"
#include "remote/testing/recorded_files.h"
#include "url/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace tovik::app {
namespace {

using nlohmann::json;
using process::testing::TempDir;

const std::string remote_panel = "https://app.tovik.io/app/remote-desktop?standalone=1&sv=1.0.0.5";
const std::string terminal_panel = "https://app.tovik.io/app/terminal?standalone=1&sv=1.0.0.5";
const std::string waiting_text = "error: remote desktop: another elevation is waiting";

// Set in the process that runs a test inside its scratch installation: the installation's folder.
constexpr const char* scratch_variable = "TOVIK_RD_DISPATCH_SCRATCH";

using remote::testing::eventually;
using remote::testing::read_file;
using remote::testing::split_nul;

// A process that has ended: gone, or a zombie nobody reaped yet (it is not our child).
bool ended(const std::string& stat_path) {
    const std::string stat = read_file(stat_path);
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

// One call's answer: callback id 1 resolves, 2 rejects.
class Answer final : public shell::ReplyRouter {
  public:
    void deliver(const std::string&, std::uint32_t id, json value) override {
        std::scoped_lock lock(mutex_);
        text_ = (id == 2 ? "error: " + value.get<std::string>() : value.dump());
        changed_.notify_all();
    }
    std::optional<std::string> now() {
        std::scoped_lock lock(mutex_);
        return text_;
    }
    // Waits for the answer; the bound only keeps a broken run from hanging.
    std::string wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return text_.has_value(); });
        return text_.value_or("no answer");
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> text_;
};

class RemoteDesktopDispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* scratch = std::getenv(scratch_variable)) {
            root_ = scratch;
            return;
        }
        scratch_.emplace();
        root_ = scratch_->path();
        namespace fs = std::filesystem;
        for (const std::string& folder : {app_(), records_(), bin_(), root_ + "/home"})
            fs::create_directories(folder);
        // A link, not a copy, where the file system allows: the test program is large.
        const fs::path self = fs::read_symlink("/proc/self/exe");
        std::error_code not_linked;
        fs::create_hard_link(self, program_(), not_linked);
        if (not_linked)
            fs::copy_file(self, program_());
        fs::copy_file(TOVIK_BINARY_DIR "/src/main/tovik-remote-desktop-helper", helper_());
        // pkexec records its arguments and its environment as the kernel holds it. While
        // "held" exists it holds, as while the user is asked, until its own "go-<pid>" file or
        // "release" appears, logging when it begins and ends; otherwise it runs the helper.
        const std::string r = records_();
        write_script(bin_() + "/pkexec",
                     "printf '%s\\000' \"$@\" > " + r + "/pkexec-argv\n" +
                         "cat /proc/$$/environ > " + r + "/pkexec-environ\n" + "if [ -e " + r +
                         "/held ]; then\n" + "  echo \"begin $$\" >> " + r + "/pkexec-log\n" +
                         "  while [ ! -e " + r + "/go-$$ ] && [ ! -e " + r +
                         "/release ]; do sleep 0.02; done\n" + "  echo \"end $$\" >> " + r +
                         "/pkexec-log\n" + "  exit 0\n" + "fi\n" +
                         "exec env -i PATH=/usr/bin:/bin \"$@\"\n");
        write_script(app_() + "/engine/tovikremotedesktop.exe",
                     "printf '%s\\000' \"$@\" > " + r + "/engine-argv\n" +
                         "echo '{\"service\":true,\"id\":\"desk-1\",\"version\":2}'\n");
        write_script(root_ + "/pf/TovikRemoteDesktop/TovikRemoteDesktop.exe",
                     "printf '%s\\000' \"$@\" > " + r + "/pf-engine-argv\n" +
                         "echo '{\"service\":true,\"id\":\"pf-1\"}'\n");
    }
    void TearDown() override {
        // Whatever still holds ends, in whichever process it was started.
        std::ofstream(records_() + "/release") << "";
        if (!scratch_)
            return;
        for (const std::string& line : log_lines("pkexec-log")) {
            if (line.rfind("begin ", 0) == 0) {
                const std::string stat = "/proc/" + line.substr(6) + "/stat";
                EXPECT_TRUE(eventually([&stat] { return ended(stat); })) << stat;
            }
        }
    }

    // The environment the test runs in inside its scratch installation: the variables pkexec
    // needs, and some that it must not be given.
    std::vector<std::string> scratch_environment() const {
        std::vector<std::string> environment = {std::string(scratch_variable) + "=" + root_,
                                                "HOME=" + root_ + "/home",
                                                "SHELL=/nonexistent",
                                                "TERM=dumb",
                                                "LD_LIBRARY_PATH=" + root_ + "/nothing",
                                                "ProgramFiles=" + root_ + "/pf"};
        const std::vector<std::string> passed = pkexec_variables();
        environment.insert(environment.begin() + 2, passed.begin(), passed.end());
        // A sanitizer build reads its options from the environment.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        return environment;
    }
    std::vector<std::string> pkexec_variables() const {
        return {"PATH=" + bin_() + ":/usr/bin:/bin", "LANG=C.UTF-8", "DISPLAY=:71",
                "XAUTHORITY=" + root_ + "/home/.Xauthority",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root_ + "/bus"};
    }

    // True where the test's own steps are to run: in its scratch installation. Elsewhere it runs
    // the test there and checks that it passed.
    bool in_scratch_installation() {
        run_in_scratch_installation();
        return !scratch_;
    }
    void run_in_scratch_installation() {
        if (!scratch_)
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        process::SpawnOptions options;
        options.program = program_();
        options.args = {"--gtest_filter=" + std::string(test->test_suite_name()) + "." +
                        test->name()};
        options.environment = scratch_environment();
        options.stdin_mode = process::StdinMode::Null;
        auto child = process::spawn(options);
        EXPECT_TRUE(child.ok()) << child.error().text();
        if (child.ok()) {
            auto status = child->wait();
            ASSERT_TRUE(status.ok()) << status.error().text();
            EXPECT_TRUE(status->success())
                << "the test failed in its installation: "
                << (status->kind == process::ExitKind::Exited ? "exit code " : "signal ")
                << status->code;
        }
    }

    static void write_script(const std::string& path, const std::string& body) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }

    std::shared_ptr<Answer> send(Dispatcher& dispatcher, std::string command, json args) {
        auto answer = std::make_shared<Answer>();
        answers_.push_back(answer);
        shell::CommandRequest request;
        request.command = std::move(command);
        request.args = std::move(args);
        request.window_label = "main";
        request.caller = url::parse("tovik://localhost/index.html").value();
        request.responder = shell::Responder(answer, "main", 1, 2);
        EXPECT_TRUE(dispatcher.invoke(request));
        return answer;
    }
    std::string call(Dispatcher& dispatcher, std::string command, json args = json::object()) {
        return send(dispatcher, std::move(command), std::move(args))->wait();
    }

    static Dispatcher dispatcher_for(const std::string& panel_url) {
        return Dispatcher(command_table(panel_url), [](std::type_index) { return nullptr; });
    }

    std::vector<std::string> record(const std::string& name) const {
        return split_nul(read_file(records_() + "/" + name));
    }
    std::vector<std::string> log_lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream text(read_file(records_() + "/" + name));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    std::string app_() const { return root_ + "/app"; }
    std::string records_() const { return root_ + "/records"; }
    std::string bin_() const { return root_ + "/bin"; }
    std::string program_() const { return app_() + "/tovik_app_test"; }
    std::string helper_() const { return app_() + "/" + std::string(remote::helper_file_name); }

    std::optional<TempDir> scratch_; // only where the installation is made
    std::string root_;
    std::vector<std::shared_ptr<Answer>> answers_; // kept alive until every task has answered
};

TEST_F(RemoteDesktopDispatch, TheRemoteDesktopEditionDrivesItsEngine) {
    if (!in_scratch_installation())
        return;
    auto dispatcher = dispatcher_for(remote_panel);
    const std::string password = "pass word $(id)\n'";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(dispatcher, "tovik_rd_info"),
              R"({"id":"desk-1","installed":true,"service":true,"version":2})");
    EXPECT_EQ(record("engine-argv"), std::vector<std::string>{"--tovik-info"});
    EXPECT_EQ(call(dispatcher, "tovik_rd_new_password"), "null");
    EXPECT_EQ(record("engine-argv"), std::vector<std::string>{"--tovik-new-password"});
    EXPECT_EQ(call(dispatcher, "tovik_rd_set_password", json{{"password", password}}),
              "error: bad password");
    EXPECT_EQ(call(dispatcher, "tovik_rd_set_password", json{{"password", 12345678}}),
              "error: invalid args `password` for command `tovik_rd_set_password`: invalid type: "
              "integer `12345678`, expected a string");
    EXPECT_EQ(call(dispatcher, "tovik_rd_start"), "null");
    EXPECT_EQ(record("pkexec-argv"), std::vector<std::string>{helper_()});
    EXPECT_TRUE(eventually(
        [&] { return record("engine-argv") == std::vector<std::string>{"--install-service"}; }));
    EXPECT_EQ(call(dispatcher, "tovik_rd_set_password", json{{"password", "pass word $(id)\n"}}),
              "null");
    EXPECT_EQ(record("pkexec-argv"), std::vector<std::string>{helper_()});
    EXPECT_EQ(record("engine-argv"), (std::vector<std::string>{"--password", "pass word $(id)\n"}));
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderr_text.find("pass word"), std::string::npos) << stderr_text;
    // The engine under the install root was never run.
    EXPECT_FALSE(std::filesystem::exists(records_() + "/pf-engine-argv"));
}

TEST_F(RemoteDesktopDispatch, PkexecGetsOnlyTheVariablesItNeeds) {
    if (!in_scratch_installation())
        return;
    auto dispatcher = dispatcher_for(remote_panel);
    EXPECT_EQ(call(dispatcher, "tovik_rd_start"), "null");
    std::vector<std::string> given = record("pkexec-environ");
    std::vector<std::string> expected = pkexec_variables();
    std::sort(given.begin(), given.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(given, expected);
}

TEST_F(RemoteDesktopDispatch, TheElevatedCommandsNeedTheEngineBesideTheHelper) {
    if (!in_scratch_installation())
        return;
    std::filesystem::remove_all(app_() + "/engine");
    auto dispatcher = dispatcher_for(remote_panel);
    EXPECT_EQ(call(dispatcher, "tovik_rd_start"), "error: engine not installed");
    EXPECT_EQ(call(dispatcher, "tovik_rd_set_password", json{{"password", "long enough"}}),
              "error: engine not installed");
    EXPECT_FALSE(std::filesystem::exists(records_() + "/pkexec-argv"));
    // The one under the install root is installed for the commands that run it themselves.
    EXPECT_EQ(call(dispatcher, "tovik_rd_info"),
              R"({"id":"pf-1","installed":true,"service":true})");
}

TEST_F(RemoteDesktopDispatch, ElevationsWaitOffTheWorkersAndAtMostFourBehindTheRunningOne) {
    if (!in_scratch_installation())
        return;
    auto dispatcher = dispatcher_for(remote_panel);
    std::ofstream(records_() + "/held") << "";
    // More than the runtime has workers.
    std::vector<std::shared_ptr<Answer>> elevations;
    for (int i = 0; i < 10; ++i)
        elevations.push_back(i % 2 == 0 ? send(dispatcher, "tovik_rd_set_password",
                                               json{{"password", "password " + std::to_string(i)}})
                                        : send(dispatcher, "tovik_rd_start", json::object()));
    ASSERT_TRUE(eventually([&] { return !log_lines("pkexec-log").empty(); }));
    // The bound is far beyond what the answer takes; it is there for a worker that never frees.
    EXPECT_EQ(send(dispatcher, "tovik_rd_info", json::object())->wait(std::chrono::seconds(20)),
              R"({"id":"desk-1","installed":true,"service":true,"version":2})");
    EXPECT_EQ(log_lines("pkexec-log").size(), 1u) << "more than one prompt at a time";
    auto refused = [&] {
        return std::count_if(elevations.begin(), elevations.end(),
                             [](auto& answer) { return answer->now() == waiting_text; });
    };
    EXPECT_TRUE(eventually([&] { return refused() == 5; })) << refused();

    // One ends, the next begins: five in all, one at a time.
    for (std::size_t ended = 0; ended < 5; ++ended) {
        SCOPED_TRACE(ended);
        ASSERT_TRUE(eventually([&] { return log_lines("pkexec-log").size() == 2 * ended + 1; }));
        const std::string begun = log_lines("pkexec-log").back();
        ASSERT_EQ(begun.rfind("begin ", 0), 0u) << begun;
        std::ofstream(records_() + "/go-" + begun.substr(6)) << "";
        EXPECT_TRUE(eventually([&] {
            return std::count_if(elevations.begin(), elevations.end(), [](auto& answer) {
                       return answer->now() == "null";
                   }) == static_cast<long>(ended + 1);
        }));
    }
    for (const auto& answer : elevations)
        EXPECT_TRUE(answer->now() == "null" || answer->now() == waiting_text)
            << answer->now().value_or("no answer");
    const std::vector<std::string> log = log_lines("pkexec-log");
    ASSERT_EQ(log.size(), 10u);
    for (std::size_t i = 0; i < log.size(); i += 2)
        EXPECT_EQ(log[i + 1], "end " + log[i].substr(6)) << log[i];
    EXPECT_EQ(refused(), 5);

    // The queue is empty again.
    std::filesystem::remove(records_() + "/held");
    EXPECT_EQ(call(dispatcher, "tovik_rd_set_password", json{{"password", "long enough"}}), "null");
    EXPECT_EQ(record("engine-argv"), (std::vector<std::string>{"--password", "long enough"}));
}

TEST_F(RemoteDesktopDispatch, TheTerminalEditionAnswersTheGateWithTheEngineInstalled) {
    if (!in_scratch_installation())
        return;
    auto dispatcher = dispatcher_for(terminal_panel);
    const std::pair<std::string, json> calls[] = {
        {"tovik_rd_start", json::object()},
        {"tovik_rd_set_password", json{{"password", "long enough"}}},
        {"tovik_rd_set_password", json{{"password", "bad"}}},
        {"tovik_rd_new_password", json::object()},
        {"tovik_rd_info", json::object()},
    };
    for (const auto& [command, args] : calls) {
        SCOPED_TRACE(command + " " + args.dump());
        EXPECT_EQ(call(dispatcher, command, args), "error: not the remote-desktop app");
    }
    EXPECT_FALSE(std::filesystem::exists(records_() + "/engine-argv"));
    EXPECT_FALSE(std::filesystem::exists(records_() + "/pkexec-argv"));
}

} // namespace
} // namespace tovik::app
