#include "remote/remote_commands.h"

#include "platform/process/spawn.h"
#include "platform/process/testing/temp_dir.h"
#include "remote/helper_request.h"
#include "remote/testing/recorded_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tovik::remote {
namespace {

using nlohmann::json;
using process::testing::TempDir;

const std::string remote_panel = "https://app.tovik.io/app/remote-desktop?standalone=1&sv=1.0.0.5";
const std::string terminal_panel = "https://app.tovik.io/app/terminal?standalone=1&sv=1.0.0.5";
const std::string good_password = "correct horse";

using testing::eventually;
using testing::read_file;
using testing::split_nul;

// A process that has ended: gone, or a zombie nobody reaped yet (it is not our child).
bool ended(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

std::string text_of(const Result<json>& result) {
    return result ? result->dump() : "error: " + result.error().text();
}

// The answer an elevated command gives later, from the elevation thread.
class Pending {
  public:
    Reply reply() const {
        return [state = state_](Result<json> outcome) {
            std::scoped_lock lock(state->mutex);
            state->text = text_of(outcome);
            state->changed.notify_all();
        };
    }
    std::optional<std::string> now() const {
        std::scoped_lock lock(state_->mutex);
        return state_->text;
    }
    // The bound only keeps a broken run from hanging.
    std::string wait() const {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return state_->text.has_value(); });
        return state_->text.value_or("no answer");
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::string> text;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A scratch installation: the application's folder with a copy of the real helper (it finds the
// engine beside itself), fake engines at the candidate paths, and a recording pkexec first on
// PATH that runs the helper without elevation, with the cleared environment pkexec gives it.
class RemoteCommands : public ::testing::Test {
  public:
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const std::string& folder : {app_, records_, bin_})
            fs::create_directories(folder);
        fs::copy_file(TOVIK_REMOTE_HELPER, helper_);
        write_recording_pkexec();
    }

    // Whatever still waits for a release ends, so that the elevation thread can be joined.
    void TearDown() override { release(); }

    // An elevated command's answer, once its run has ended (at once when it is refused).
    std::string start(const RemoteSetup& with) {
        Pending pending;
        rd_start(with, elevations_, pending.reply());
        return pending.wait();
    }
    std::string set_password(const RemoteSetup& with, const std::string& password) {
        Pending pending;
        rd_set_password(with, password, elevations_, pending.reply());
        return pending.wait();
    }

    void write_recording_pkexec() {
        write_script(bin_ + "/pkexec", "printf '%s\\000' \"$@\" > " + records_ + "/pkexec-argv\n" +
                                           "exec env -i PATH=/usr/bin:/bin \"$@\"\n");
    }

    // A pkexec that holds, as while the user is asked, until its own "go-<pid>" file or the
    // release file appears; it logs when it begins and ends.
    void write_held_pkexec() {
        const std::string r = records_;
        write_script(bin_ + "/pkexec",
                     "printf '%s\\000' \"$@\" > " + r + "/pkexec-argv\n" + "echo \"begin $$\" >> " +
                         r + "/pkexec-log\n" + "while [ ! -e " + r + "/go-$$ ] && [ ! -e " + r +
                         "/release ]; do sleep 0.02; done\n" + "echo \"end $$\" >> " + r +
                         "/pkexec-log\n" + "exec env -i PATH=/usr/bin:/bin \"$@\"\n");
    }
    std::vector<std::string> log_lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream text(read_file(records_ + "/" + name));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    void write_script(const std::string& path, const std::string& body, bool executable = true) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, executable ? std::filesystem::perms(0755)
                                                      : std::filesystem::perms(0644));
    }

    // A fake engine that records its session, pid, stdin and argv (the argv last, all at once),
    // then runs `body`.
    void engine_at(const std::string& path, const std::string& body, bool executable = true) {
        const std::string r = records_;
        write_script(path,
                     "cut -d' ' -f6 /proc/$$/stat > " + r + "/engine-sid\n" + "echo $$ > " + r +
                         "/engine-pid\n" + "readlink /proc/$$/fd/0 > " + r + "/engine-stdin\n" +
                         "printf '%s\\000' \"$@\" > " + r + "/engine-argv.part && mv " + r +
                         "/engine-argv.part " + r + "/engine-argv\n" + body,
                     executable);
    }
    void engine(const std::string& body, bool executable = true) {
        engine_at(beside_, body, executable);
    }

    RemoteSetup setup(const std::string& panel = remote_panel) const {
        return {panel,
                {app_ + "/tovik-terminal", program_files_, std::nullopt},
                helper_,
                std::vector<std::string>{"PATH=" + path_, "HOME=" + dir_.path(), "LANG=C.UTF-8"}};
    }

    std::optional<std::vector<std::string>> engine_argv() const {
        if (!std::filesystem::exists(records_ + "/engine-argv"))
            return std::nullopt;
        return split_nul(read_file(records_ + "/engine-argv"));
    }
    std::vector<std::string> pkexec_argv() const {
        return split_nul(read_file(records_ + "/pkexec-argv"));
    }
    std::string record(const std::string& name) const {
        std::string text = read_file(records_ + "/" + name);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    void release() const { std::ofstream(records_ + "/release") << ""; }
    std::string wait_for_release() const {
        return "while [ ! -e " + records_ + "/release ]; do sleep 0.02; done\n";
    }

    TempDir dir_;
    const std::string app_ = dir_.path() + "/app";
    const std::string records_ = dir_.path() + "/records";
    const std::string bin_ = dir_.path() + "/bin";
    const std::string helper_ = app_ + "/" + std::string(helper_file_name);
    const std::string beside_ = app_ + "/engine/tovikremotedesktop.exe";
    std::string path_ = bin_ + ":/usr/bin:/bin";
    std::optional<std::string> program_files_ = dir_.path() + "/pf";
    // Ended before the scratch installation is removed.
    elevation::ElevationQueue elevations_;
};

TEST_F(RemoteCommands, OtherEditionsAnswerOnlyTheGate) {
    engine("echo '{\"service\":true,\"id\":1}'\n");
    const std::string gate = "error: not the remote-desktop app";
    const RemoteSetup terminal = setup(terminal_panel);
    EXPECT_EQ(start(terminal), gate);
    EXPECT_EQ(set_password(terminal, good_password), gate);
    EXPECT_EQ(set_password(terminal, "bad"), gate); // before the password rule
    EXPECT_EQ(text_of(rd_new_password(terminal)), gate);
    EXPECT_EQ(text_of(rd_info(terminal)), gate);
    EXPECT_FALSE(engine_argv().has_value());
    EXPECT_FALSE(std::filesystem::exists(records_ + "/pkexec-argv"));
}

TEST_F(RemoteCommands, ErrorsInTheirOrder) {
    const std::string no_engine = "error: engine not installed";
    const std::string no_such_file = "error: No such file or directory (os error 2)";
    const std::string permission_denied = "error: Permission denied (os error 13)";
    struct Row {
        const char* name;
        std::function<void(RemoteCommands&)> arrange;
        std::function<std::string(const RemoteSetup&)> command;
        std::string expected;
    };
    auto start = [this](const RemoteSetup& s) { return this->start(s); };
    auto set_good = [this](const RemoteSetup& s) { return set_password(s, good_password); };
    auto set_bad = [this](const RemoteSetup& s) { return set_password(s, "short"); };
    auto fresh = [](const RemoteSetup& s) { return text_of(rd_new_password(s)); };
    auto info = [](const RemoteSetup& s) { return text_of(rd_info(s)); };
    auto nothing = [](RemoteCommands&) {};
    auto installed = [](RemoteCommands& t) { t.engine("exit 0\n"); };
    auto not_executable = [](RemoteCommands& t) { t.engine("exit 0\n", false); };
    auto no_pkexec = [](RemoteCommands& t) {
        t.engine("exit 0\n");
        t.path_ = t.dir_.path() + "/no-programs-here"; // pkexec may well be in /usr/bin
    };
    auto refused = [](RemoteCommands& t) {
        t.engine("exit 0\n");
        t.write_script(t.bin_ + "/pkexec", "exit 126\n");
    };
    const Row rows[] = {
        {"start, no engine", nothing, start, no_engine},
        {"bad password before the engine is looked for", nothing, set_bad, "error: bad password"},
        {"set password, no engine", nothing, set_good, no_engine},
        {"new password, no engine", nothing, fresh, no_engine},
        {"info, no engine is not an error", nothing, info, R"({"installed":false})"},
        {"bad password with the engine installed", installed, set_bad, "error: bad password"},
        {"new password, engine cannot start", not_executable, fresh, permission_denied},
        {"info, engine cannot start", not_executable, info, permission_denied},
        {"start, no pkexec", no_pkexec, start, no_such_file},
        {"set password, no pkexec", no_pkexec, set_good, no_such_file},
        {"start, elevation refused is not reported", refused, start, "null"},
        {"set password, elevation refused is not reported", refused, set_good, "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(app_ + "/engine");
        path_ = bin_ + ":/usr/bin:/bin";
        write_recording_pkexec();
        std::filesystem::remove(records_ + "/pkexec-argv");
        row.arrange(*this);
        ::testing::internal::CaptureStderr();
        const std::string answer = row.command(setup());
        const std::string stderr_text = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, row.expected);
        // Wherever the call got to, the password is in none of what it left behind.
        for (const std::string& trace : {answer, stderr_text, read_file(records_ + "/pkexec-argv")})
            EXPECT_EQ(trace.find(good_password), std::string::npos) << trace;
    }
}

TEST_F(RemoteCommands, NewPasswordAndInfoRunTheEngineWithOneSwitch) {
    // Stderr and a failing exit status do not matter; stdin is /dev/null.
    engine(
        "echo noise >&2\n"
        "[ \"$1\" = --tovik-info ] && printf '\\n  engine 3\\r\\n{\"service\":true,\"id\":\"77\","
        "\"name\":\"desk\"}\\r\\ntrailing word\\n\\n'\n"
        "exit 5\n");
    EXPECT_EQ(text_of(rd_new_password(setup())), "null");
    EXPECT_EQ(engine_argv(), std::vector<std::string>{"--tovik-new-password"});
    EXPECT_EQ(record("engine-stdin"), "/dev/null");
    EXPECT_EQ(text_of(rd_info(setup())),
              R"({"id":"77","installed":true,"name":"desk","service":true})");
    EXPECT_EQ(engine_argv(), std::vector<std::string>{"--tovik-info"});
}

TEST_F(RemoteCommands, InfoFromAnInstallRootAndWithoutAnObjectLine) {
    engine_at(*program_files_ + "/TovikRemoteDesktop/TovikRemoteDesktop.exe", "echo started\n");
    EXPECT_EQ(text_of(rd_info(setup())), R"({"id":null,"installed":true})");
    EXPECT_EQ(engine_argv(), std::vector<std::string>{"--tovik-info"});
}

TEST_F(RemoteCommands, InfoFromAnEngineLineNestedTooDeeplyIsAnEmptyObject) {
    // A hundred thousand arrays, one inside the other, as the object's "deep" value.
    auto thousand_times = [](char bracket) {
        return "i=0; while [ $i -lt 1000 ]; do printf '%s' '" + std::string(100, bracket) +
               "'; i=$((i+1)); done\n";
    };
    engine("printf '{\"service\":true,\"id\":1,\"deep\":'\n" + thousand_times('[') +
           thousand_times(']') + "echo '}'\n");
    EXPECT_EQ(text_of(rd_info(setup())), R"({"id":null,"installed":true})");
    EXPECT_EQ(engine_argv(), std::vector<std::string>{"--tovik-info"});
}

TEST_F(RemoteCommands, PasswordReachesTheEngineAsOneArgumentAndNowhereElse) {
    engine("exit 0\n");
    const std::string passwords[] = {
        "with blanks  and\ttabs",
        "shell $(touch /tmp/x) `id` ;|&><*?~ $HOME\\ %s",
        "line one\nline two",
        "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7 ok",
        "-",
    };
    for (std::string password : passwords) {
        if (password == "-")
            password = "--install-service"; // a switch of the engine's own is still the password
        SCOPED_TRACE(password);
        std::filesystem::remove(records_ + "/engine-argv");
        ::testing::internal::CaptureStderr();
        const std::string result = set_password(setup(), password);
        const std::string stderr_text = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, "null");
        // The password run waits for the engine, so its record is there when the call returns.
        EXPECT_EQ(engine_argv(), (std::vector<std::string>{"--password", password}));
        EXPECT_EQ(pkexec_argv(), std::vector<std::string>{helper_});
        EXPECT_EQ(stderr_text.find(password), std::string::npos);
        EXPECT_EQ(result.find(password), std::string::npos);
    }
}

TEST_F(RemoteCommands, ThePasswordRunWaitsWhileOtherCommandsAreAnswered) {
    engine("[ \"$1\" = --tovik-info ] && { echo '{\"service\":false}'; exit 0; }\n" +
           wait_for_release());
    ::testing::internal::CaptureStderr();
    // The call itself returns at once; its answer comes when the engine has ended.
    Pending waiting;
    rd_set_password(setup(), good_password, elevations_, waiting.reply());
    ASSERT_TRUE(eventually([&] { return engine_argv().has_value(); }));
    EXPECT_EQ(waiting.now(), std::nullopt) << "answered while its engine still runs";
    std::filesystem::remove(records_ + "/engine-argv");
    EXPECT_EQ(text_of(rd_info(setup())), R"({"id":null,"installed":true,"service":false})");
    release();
    const std::string result = waiting.wait();
    const std::string stderr_text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, "null");
    EXPECT_EQ(stderr_text.find(good_password), std::string::npos);
    EXPECT_EQ(pkexec_argv(), std::vector<std::string>{helper_});
}

TEST_F(RemoteCommands, ElevatedRunsGoOneAtATimeAndAtMostFourWait) {
    engine("printf '%s\\n' \"$2\" >> " + records_ + "/engine-log\n");
    write_held_pkexec();
    const std::string waiting_text = "error: remote desktop: another elevation is waiting";
    // Each call returns at once; one run begins and four wait behind it.
    std::vector<Pending> accepted(5);
    for (std::size_t i = 0; i < accepted.size(); ++i)
        rd_set_password(setup(), "password " + std::to_string(i + 1), elevations_,
                        accepted[i].reply());
    ASSERT_TRUE(eventually([&] { return log_lines("pkexec-log").size() == 1; }));
    // A fifth would wait too: refused at once, whichever command it is.
    Pending refused_password, refused_start;
    rd_set_password(setup(), "password 6", elevations_, refused_password.reply());
    rd_start(setup(), elevations_, refused_start.reply());
    EXPECT_EQ(refused_password.now(), waiting_text);
    EXPECT_EQ(refused_start.now(), waiting_text);

    for (std::size_t i = 0; i < accepted.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(eventually([&] { return log_lines("pkexec-log").size() == 2 * i + 1; }));
        for (std::size_t later = i; later < accepted.size(); ++later)
            EXPECT_EQ(accepted[later].now(), std::nullopt);
        const std::string begun = log_lines("pkexec-log").back();
        ASSERT_EQ(begun.rfind("begin ", 0), 0u) << begun;
        std::ofstream(records_ + "/go-" + begun.substr(6)) << "";
        EXPECT_EQ(accepted[i].wait(), "null");
    }
    // Never two at once, and in the order asked.
    const std::vector<std::string> log = log_lines("pkexec-log");
    ASSERT_EQ(log.size(), 10u);
    for (std::size_t i = 0; i < log.size(); i += 2) {
        EXPECT_EQ(log[i].rfind("begin ", 0), 0u) << log[i];
        EXPECT_EQ(log[i + 1], "end " + log[i].substr(6));
    }
    EXPECT_EQ(log_lines("engine-log"),
              (std::vector<std::string>{"password 1", "password 2", "password 3", "password 4",
                                        "password 5"}));
    // With the queue empty, the next one runs.
    release();
    EXPECT_EQ(set_password(setup(), "password 7"), "null");
    EXPECT_EQ(log_lines("engine-log").back(), "password 7");
}

TEST_F(RemoteCommands, TheServiceRunDoesNotWaitAndItsEngineOutlivesTheCall) {
    engine(wait_for_release());
    EXPECT_EQ(start(setup()), "null");
    EXPECT_EQ(pkexec_argv(), std::vector<std::string>{helper_});
    // The call has ended; the engine it started has not, and it leads a session of its own.
    ASSERT_TRUE(eventually([&] { return engine_argv().has_value(); }));
    EXPECT_EQ(engine_argv(), std::vector<std::string>{"--install-service"});
    const pid_t pid = std::stoi(record("engine-pid"));
    EXPECT_FALSE(ended(pid));
    EXPECT_EQ(record("engine-sid"), record("engine-pid"));
    EXPECT_NE(std::stoi(record("engine-sid")), ::getsid(0));
    release();
    EXPECT_TRUE(eventually([&] { return ended(pid); }));
}

TEST_F(RemoteCommands, TheElevatedCommandsNeedTheEngineBesideTheHelper) {
    // The helper, running as the administrator, takes no install roots from anyone: an engine
    // found only under one is installed for tovik_rd_info, but not one the helper could run.
    engine_at(*program_files_ + "/TovikRemoteDesktop/tovikremotedesktop.exe", "exit 0\n");
    EXPECT_EQ(set_password(setup(), good_password), "error: engine not installed");
    EXPECT_EQ(start(setup()), "error: engine not installed");
    EXPECT_FALSE(std::filesystem::exists(records_ + "/pkexec-argv"));
    EXPECT_EQ(text_of(rd_info(setup())), R"({"id":null,"installed":true})");
    EXPECT_EQ(text_of(rd_new_password(setup())), "null");

    // The helper looks beside itself, not beside the application.
    engine("exit 0\n");
    RemoteSetup elsewhere = setup();
    elsewhere.helper_path = dir_.path() + "/elsewhere/" + std::string(helper_file_name);
    EXPECT_EQ(start(elsewhere), "error: engine not installed");
    EXPECT_FALSE(std::filesystem::exists(records_ + "/pkexec-argv"));
    EXPECT_EQ(start(setup()), "null");
    EXPECT_EQ(pkexec_argv(), std::vector<std::string>{helper_});
}

TEST_F(RemoteCommands, TheHelperRefusesAPasswordThatIsNotWellFormedUtf8) {
    // What reaches the helper is bytes, whoever wrote them; an overlong quote is no character.
    engine("exit 0\n");
    struct Row {
        const char* name;
        std::string input;
        bool runs_the_engine;
    };
    const Row rows[] = {
        {"a well-formed password", "--password\n" + good_password, true},
        {"an overlong double quote", "--password\ncorrect \xC0\xA2horse", false},
        {"an overlong single quote", "--password\n\xC0\xA7; id; \xC0\xA7xx", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(records_ + "/engine-argv");
        process::SpawnOptions options;
        options.program = helper_;
        options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
        options.stdin_mode = process::StdinMode::Data;
        options.stdin_data = row.input;
        options.output = process::OutputMode::Capture;
        auto child = process::spawn(options);
        ASSERT_TRUE(child.ok()) << child.error().text();
        const std::string said = read_all(child->output_fd());
        const auto status = child->wait();
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status->success(), row.runs_the_engine) << said;
        EXPECT_EQ(engine_argv().has_value(), row.runs_the_engine);
        EXPECT_EQ(said.find("horse"), std::string::npos) << said;
    }
}

} // namespace
} // namespace tovik::remote
