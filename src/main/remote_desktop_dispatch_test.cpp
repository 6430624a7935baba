// The remote-desktop commands through the real command table and dispatcher, in the remote-desktop
// edition and in the terminal edition. The engine is a fake installed under `ProgramFiles`, and a
// recording pkexec first on PATH runs the real helper (beside this test, as beside the
// application) without elevation.
#include "main/command_table.h"
#include "main/dispatcher.h"
#include "platform/process/testing/temp_dir.h"
#include "remote/testing/recorded_files.h"
#include "url/url.h"
#include "window_shell/state_registry.h"

#include <gtest/gtest.h>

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

using remote::testing::eventually;
using remote::testing::read_file;
using remote::testing::split_nul;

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
    // Waits for the task; the bound only keeps a broken run from hanging.
    std::string wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return text_.has_value(); });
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
        namespace fs = std::filesystem;
        fs::create_directories(records_);
        fs::create_directories(bin_);
        fs::create_directories(dir_.path() + "/pf/TovikRemoteDesktop");
        // pkexec holds while the "hold" file exists, as it would while the user is asked.
        write_script(bin_ + "/pkexec", "printf '%s\\000' \"$@\" > " + records_ + "/pkexec-argv\n" +
                                           "while [ -e " + records_ +
                                           "/hold ]; do sleep 0.02; done\n" +
                                           "exec env -i PATH=/usr/bin:/bin \"$@\"\n");
        write_script(dir_.path() + "/pf/TovikRemoteDesktop/TovikRemoteDesktop.exe",
                     "printf '%s\\000' \"$@\" > " + records_ + "/engine-argv\n" +
                         "echo '{\"service\":true,\"id\":\"desk-1\",\"version\":2}'\n");
        // This process's own environment is what the application's bodies see.
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("ProgramFiles", (dir_.path() + "/pf").c_str(), 1);
        ::unsetenv("ProgramW6432");
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        ::unsetenv("ProgramFiles");
    }

    static void write_script(const std::string& path, const std::string& body) {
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
        return split_nul(read_file(records_ + "/" + name));
    }

    TempDir dir_;
    const std::string records_ = dir_.path() + "/records";
    const std::string bin_ = dir_.path() + "/bin";
    const std::string helper_ = TOVIK_BINARY_DIR "/src/main/tovik-remote-desktop-helper";
    std::string saved_path_;
    std::vector<std::shared_ptr<Answer>> answers_; // kept alive until every task has answered
};

TEST_F(RemoteDesktopDispatch, TheRemoteDesktopEditionDrivesItsEngine) {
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
    EXPECT_EQ(record("pkexec-argv"), std::vector<std::string>{helper_});
    EXPECT_EQ(call(dispatcher, "tovik_rd_set_password", json{{"password", "pass word $(id)\n"}}),
              "null");
    EXPECT_EQ(record("pkexec-argv"), std::vector<std::string>{helper_});
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderr_text.find("pass word"), std::string::npos) << stderr_text;
}

TEST_F(RemoteDesktopDispatch, OtherCommandsAreAnsweredWhileThePasswordRunWaits) {
    auto dispatcher = dispatcher_for(remote_panel);
    std::ofstream(records_ + "/hold") << "";
    auto waiting = send(dispatcher, "tovik_rd_set_password", json{{"password", "long enough"}});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(records_ + "/pkexec-argv"); }));
    EXPECT_EQ(call(dispatcher, "tovik_rd_info"),
              R"({"id":"desk-1","installed":true,"service":true,"version":2})");
    EXPECT_EQ(waiting->now(), std::nullopt) << "answered while pkexec still runs";
    std::filesystem::remove(records_ + "/hold");
    EXPECT_EQ(waiting->wait(), "null");
}

TEST_F(RemoteDesktopDispatch, TheTerminalEditionAnswersTheGateWithTheEngineInstalled) {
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
    EXPECT_FALSE(std::filesystem::exists(records_ + "/engine-argv"));
    EXPECT_FALSE(std::filesystem::exists(records_ + "/pkexec-argv"));
}

} // namespace
} // namespace tovik::app
