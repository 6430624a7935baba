#include "main/command_table.h"
#include "main/dispatcher.h"
#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "platform/runtime/runtime.h"
#include "system_monitor/monitor_state.h"
#include "url/url.h"
#include "window_shell/state_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tovik::app {
namespace {

using nlohmann::json;

// Records the answer of each call: callback id 1 is success, 2 failure.
class RecordingRouter final : public shell::ReplyRouter {
  public:
    void deliver(const std::string&, std::uint32_t id, json value) override {
        std::scoped_lock lock(mutex_);
        answers_.emplace_back(id, std::move(value));
        changed_.notify_all();
    }
    // The only answer, waiting a while for tasks.
    std::optional<std::pair<std::uint32_t, json>> answer() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(3), [&] { return !answers_.empty(); });
        if (answers_.size() != 1)
            return std::nullopt;
        return answers_.front();
    }
    bool none_yet() {
        std::scoped_lock lock(mutex_);
        return answers_.empty();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint32_t, json>> answers_;
};

struct Edition {
    std::string_view name;
    std::string panel_url;
};

const Edition editions[] = {
    {"terminal", "https://app.tovik.io/app/terminal?standalone=1&sv=1.0.0.5"},
    {"file manager", "https://app.tovik.io/app/file-manager?standalone=1"},
    {"system monitor", "https://app.tovik.io/app/system-monitor?standalone=1"},
    {"remote desktop", "https://app.tovik.io/app/remote-desktop?standalone=1"},
};

// A long sleep for a command to end, with an environment of its own.
Result<process::ChildProcess> start_sleep() {
    process::SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"600"};
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    return process::spawn(options);
}

struct Outcome {
    bool taken;
    std::optional<std::string> error; // nullopt: resolved
    json value;
};

// The application's own page, as the main window shows it.
const std::string own_page = "tovik://localhost/index.html";

// A call from `label`, whose document was committed at `caller`, with the managed states of
// `states` (those of a fresh start when null).
Outcome call_with(shell::StateRegistry* kept, std::string_view panel_url, std::string_view command,
                  shell::CallArgs args, std::string_view caller = own_page,
                  std::string label = "main") {
    shell::StateRegistry fresh;
    if (kept == nullptr)
        register_managed_states(fresh, panel_url);
    shell::StateRegistry& states = kept != nullptr ? *kept : fresh;
    Dispatcher dispatcher(command_table(std::string(panel_url)),
                          [&states](std::type_index type) { return states.get(type); });
    auto router = std::make_shared<RecordingRouter>();
    shell::CommandRequest request;
    request.command = std::string(command);
    request.args = std::move(args);
    request.window_label = label;
    request.caller = url::parse(caller).value();
    request.responder = shell::Responder(router, label, 1, 2);
    if (!dispatcher.invoke(request))
        return {false, std::nullopt, {}};
    auto answer = router->answer();
    EXPECT_TRUE(answer.has_value()) << command;
    if (!answer)
        return {true, "no answer", {}};
    if (answer->first == 2)
        return {true, answer->second.get<std::string>(), {}};
    return {true, std::nullopt, answer->second};
}

Outcome call(std::string_view panel_url, std::string_view command, shell::CallArgs args,
             std::string_view caller = own_page, std::string label = "main") {
    return call_with(nullptr, panel_url, command, std::move(args), caller, std::move(label));
}

std::string invalid(std::string_view key, std::string_view command, std::string_view detail) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

std::string missing(std::string_view key, std::string_view command) {
    return invalid(key, command,
                   "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string not_managed(std::string_view key, std::string_view command) {
    return "state not managed for field `" + std::string(key) + "` on command `" +
           std::string(command) + "`. You must call `.manage()` before using this command";
}

TEST(Dispatcher, MatchesWholeNamesOnly) {
    const auto& terminal = editions[0].panel_url;
    for (std::string_view name : {"kivo_devtools", "kivo_private_window", "kivo_set_options",
                                  "FM_ROOTS", "fm_roots ", "fm_root", "", "tovik_gate"}) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(call(terminal, name, json::object()).taken);
    }
    EXPECT_TRUE(call(terminal, "fm_roots", json::object()).taken);
}

TEST(Dispatcher, DecodesArgumentsBeforeAnyGate) {
    const auto& terminal = editions[0].panel_url;
    const std::string fm_gate = "file commands are only available in the File Manager app";
    const std::string sm_gate =
        "system monitor commands are only available in the System Monitor app";
    struct Row {
        std::string_view command;
        shell::CallArgs args;
        std::string error;
    };
    const Row rows[] = {
        {"fm_list", json::object(), missing("path", "fm_list")},
        {"fm_list", json{{"path", 7}},
         invalid("path", "fm_list", "invalid type: integer `7`, expected a string")},
        {"fm_list", json{{"path", nullptr}},
         invalid("path", "fm_list", "invalid type: null, expected a string")},
        {"fm_list", json{{"path", "/"}, {"extra", true}}, fm_gate},
        {"fm_list", json::array({"/"}), missing("path", "fm_list")}, // no keys at all
        {"fm_list", json("/"), missing("path", "fm_list")},
        {"fm_list", shell::RawBytes{"abc"},
         invalid("path", "fm_list",
                 "command fm_list expected a value for key path but the IPC call used a bytes "
                 "payload")},
        {"fm_roots", shell::RawBytes{"abc"}, fm_gate}, // nothing keyed to refuse
        {"fm_search", json{{"root", "/"}, {"query", "x"}}, fm_gate},
        {"fm_search", json{{"root", "/"}, {"query", "x"}, {"limit", nullptr}}, fm_gate},
        {"fm_search", json{{"root", "/"}, {"query", "x"}, {"limit", -1}},
         invalid("limit", "fm_search", "invalid value: integer `-1`, expected usize")},
        {"fm_search", json{{"root", "/"}, {"query", "x"}, {"limit", 1.5}},
         invalid("limit", "fm_search", "invalid type: floating point `1.5`, expected usize")},
        {"fm_search", json{{"query", "x"}}, missing("root", "fm_search")},
        {"fm_trash", json{{"paths", {"a", 1}}},
         invalid("paths", "fm_trash", "invalid type: integer `1`, expected a string")},
        {"fm_trash", json{{"paths", json::array()}}, fm_gate},
        {"fm_move", json{{"sources", "a"}, {"dest", "b"}},
         invalid("sources", "fm_move", "invalid type: string \"a\", expected a sequence")},
        {"sysmon_priority", json::object(), missing("pid", "sysmon_priority")},
        {"sysmon_priority", json{{"pid", "1"}, {"level", "x"}},
         invalid("pid", "sysmon_priority", "invalid type: string \"1\", expected u32")},
        {"sysmon_priority", json{{"pid", 4294967296}, {"level", "x"}},
         invalid("pid", "sysmon_priority", "invalid value: integer `4294967296`, expected u32")},
        {"sysmon_priority", json{{"pid", 4294967295}, {"level", "x"}}, sm_gate},
        {"sysmon_kill", json{{"pid", 1}}, not_managed("state", "sysmon_kill")},
        {"sysmon_kill", json::object(),
         not_managed("state", "sysmon_kill")}, // the state comes first
        {"tovik_rd_set_password", json::object(), missing("password", "tovik_rd_set_password")},
        {"tovik_rd_set_password", json{{"password", "x"}}, "not the remote-desktop app"},
        {"pty_write", json{{"id", 1}}, missing("data", "pty_write")},
        {"pty_write", json{{"id", "1"}, {"data", "x"}},
         invalid("id", "pty_write", "invalid type: string \"1\", expected u32")},
        // Without a shell there is no window to be the application's own page.
        {"pty_write", json{{"id", 99}, {"data", "x"}}, "terminal: not the application's own page"},
        {"pty_resize", json{{"id", 1}, {"cols", 70000}, {"rows", 1}},
         invalid("cols", "pty_resize", "invalid value: integer `70000`, expected u16")},
        {"pty_resize", json{{"id", 1}, {"cols", -1}, {"rows", 1}},
         invalid("cols", "pty_resize", "invalid value: integer `-1`, expected u16")},
        {"pty_resize", json{{"id", 1}, {"cols", 1.5}, {"rows", 1}},
         invalid("cols", "pty_resize", "invalid type: floating point `1.5`, expected u16")},
        {"pty_resize", json::parse(R"({"id": 1, "cols": 80, "rows": 1e3})"),
         invalid("rows", "pty_resize", "invalid type: floating point `1000.0`, expected u16")},
        {"pty_resize", json{{"id", 1}, {"cols", 80}, {"rows", 24}},
         "terminal: not the application's own page"},
        {"pty_spawn", json{{"cols", "80"}},
         invalid("cols", "pty_spawn", "invalid type: string \"80\", expected u16")},
        // The missing key, not the command's own refusal of an unknown operation.
        {"tovik_window_ctl", json::object(), missing("op", "tovik_window_ctl")},
        {"tovik_open_window", json{{"url", "https://x/"}, {"width", "1"}},
         invalid("width", "tovik_open_window", "invalid type: string \"1\", expected f64")},
        {"tts_speak", json{{"text", "x"}, {"rate", "fast"}},
         invalid("rate", "tts_speak", "invalid type: string \"fast\", expected f32")},
        {"tovik_open_app_window", json{{"url", "not an address"}}, "bad address"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(
            std::string(row.command) + " " +
            (std::holds_alternative<json>(row.args) ? std::get<json>(row.args).dump() : "<bytes>"));
        auto outcome = call(terminal, row.command, row.args);
        ASSERT_TRUE(outcome.taken);
        EXPECT_EQ(outcome.error, row.error);
    }
}

TEST(Dispatcher, EditionGatesAndUnmanagedStates) {
    struct Group {
        std::string_view edition;
        std::string_view command;
        json args;
        std::string gate;
        bool takes_state;
    };
    const Group groups[] = {
        {"file manager", "fm_roots", json::object(),
         "file commands are only available in the File Manager app", false},
        {"system monitor", "sysmon_services", json::object(),
         "system monitor commands are only available in the System Monitor app", false},
        {"system monitor", "sysmon_snapshot", json::object(),
         "system monitor commands are only available in the System Monitor app", true},
        {"system monitor", "sysmon_gpus", json::object(),
         "system monitor commands are only available in the System Monitor app", true},
        {"remote desktop", "tovik_rd_info", json::object(), "not the remote-desktop app", false},
        {"terminal", "pty_shells", json::object(),
         "terminal commands are only available in the Terminal app", false},
        {"terminal", "pty_kill", json{{"id", 5}},
         "terminal commands are only available in the Terminal app", true},
        {"terminal", "pty_write", json{{"id", 5}, {"data", ""}},
         "terminal commands are only available in the Terminal app", true},
    };
    for (const auto& edition : editions) {
        for (const auto& group : groups) {
            SCOPED_TRACE(std::string(edition.name) + " / " + std::string(group.command));
            auto outcome = call(edition.panel_url, group.command, group.args);
            ASSERT_TRUE(outcome.taken);
            if (edition.name == group.edition && edition.name == "terminal") {
                // Past the gate: the own-page check refuses a call without a window.
                EXPECT_EQ(outcome.error, "terminal: not the application's own page");
            } else if (edition.name == group.edition && edition.name == "file manager") {
                // Their bodies run: the file roots.
                EXPECT_NE(outcome.error, group.gate);
            } else if (edition.name == group.edition && edition.name == "system monitor") {
                // The monitor's bodies run and answer with this machine's figures.
                EXPECT_EQ(outcome.error, std::nullopt);
                EXPECT_TRUE(outcome.value.is_object());
            } else if (edition.name == group.edition && edition.name == "remote desktop") {
                // The companion runs: no engine here, which is an answer of its own.
                EXPECT_EQ(outcome.error, std::nullopt);
                EXPECT_EQ(outcome.value, json({{"installed", false}}));
            } else if (group.takes_state) {
                EXPECT_EQ(outcome.error, not_managed("state", group.command));
            } else {
                EXPECT_EQ(outcome.error, group.gate);
            }
        }
    }
}

TEST(Dispatcher, CommandsThatReachTheMachineAnswerOnlyTheApplicationsPages) {
    struct Row {
        std::string_view edition; // where its gate lets it through
        std::string_view command;
        json args;
    };
    const json path = {{"path", "/nonexistent"}};
    const json move = {{"sources", json::array({"/nonexistent"})}, {"dest", "/nonexistent-too"}};
    const Row rows[] = {
        {"file manager", "fm_roots", json::object()},
        {"file manager", "fm_list", path},
        {"file manager", "fm_search", {{"root", "/nonexistent"}, {"query", "x"}}},
        {"file manager", "fm_preview", path},
        {"file manager", "fm_open", path},
        {"file manager", "fm_new_file", path},
        {"file manager", "fm_mkdir", path},
        {"file manager", "fm_trash", {{"paths", json::array({"/nonexistent"})}}},
        {"file manager", "fm_rename", {{"path", "/nonexistent"}, {"name", "x"}}},
        {"file manager", "fm_move", move},
        {"file manager", "fm_copy", move},
        {"file manager", "fm_props", path},
        {"system monitor", "sysmon_snapshot", json::object()},
        {"system monitor", "sysmon_processes", json::object()},
        {"system monitor", "sysmon_kill", {{"pid", 1}}},
        {"system monitor", "sysmon_priority", {{"pid", 1}, {"level", "low"}}},
        {"system monitor", "sysmon_services", json::object()},
        {"system monitor", "sysmon_startup", json::object()},
        {"system monitor", "sysmon_app_windows", json::object()},
        {"system monitor", "sysmon_run", {{"cmd", "/bin/true"}}},
        {"system monitor", "sysmon_gpus", json::object()},
        {"remote desktop", "tovik_rd_start", json::object()},
        {"remote desktop", "tovik_rd_set_password", {{"password", "secret"}}},
        {"remote desktop", "tovik_rd_new_password", json::object()},
        {"remote desktop", "tovik_rd_info", json::object()},
        {"update", "tovik_update_begin", {{"filename", "setup.deb"}}},
        {"update", "tovik_update_chunk", {{"data", "AAAA"}}},
        {"update", "tovik_update_install", json::object()},
        {"store", "tovik_dolmek_begin", {{"filename", "app.deb"}}},
        {"store", "tovik_dolmek_chunk", {{"data", "AAAA"}}},
        {"store", "tovik_dolmek_cancel", json::object()},
        {"store", "tovik_dolmek_install", json::object()},
        {"store", "tovik_dolmek_installed", json::object()},
        {"store", "tovik_dolmek_launch", path},
    };
    // Pages the access table admits that are not the application's own: other platform hosts
    // in any window, and the panel host without TLS.
    const std::pair<std::string_view, std::string_view> strangers[] = {
        {"private-1", "https://status.tovik.io/"},
        {"main", "https://globe.tovik.io/map"},
        {"tovik-battle-2", "https://status.tovik.io/"},
        {"main", "http://app.tovik.io/app/file-manager"},
    };
    auto panel_of = [](std::string_view edition) {
        for (const auto& known : editions)
            if (known.name == edition)
                return known.panel_url;
        return editions[0].panel_url; // downloads and the store answer in every edition
    };
    for (const auto& row : rows) {
        const std::string panel = panel_of(row.edition);
        const std::string refusal = std::string(row.edition) + ": not the application's own page";
        for (const auto& [label, caller] : strangers) {
            SCOPED_TRACE(std::string(row.command) + " from " + std::string(caller));
            auto outcome = call(panel, row.command, row.args, caller, std::string(label));
            ASSERT_TRUE(outcome.taken);
            EXPECT_EQ(outcome.error, refusal);
        }
        // Another edition's gate still answers first.
        if (row.edition != "update" && row.edition != "store") {
            auto gated = call(editions[0].panel_url, row.command, row.args, strangers[0].second,
                              std::string(strangers[0].first));
            EXPECT_NE(gated.error, refusal) << row.command;
        }
    }
    // The panel host in a child window is one of the application's pages.
    const std::string panel_page = "https://app.tovik.io/app/file-manager?x=1";
    auto listed =
        call(panel_of("file manager"), "fm_list", json{{"path", "/"}}, panel_page, "private-1");
    EXPECT_EQ(listed.error, std::nullopt);
    EXPECT_TRUE(listed.value.contains("entries"));
    for (const char* command : {"tovik_dolmek_installed", "tovik_dolmek_cancel"}) {
        auto kept = call(editions[0].panel_url, command, json::object(), panel_page, "private-1");
        EXPECT_EQ(kept.error, std::nullopt) << command;
    }
    auto launch = call(editions[0].panel_url, "tovik_dolmek_launch", path, panel_page, "private-1");
    EXPECT_NE(launch.error, "store: not the application's own page");
}

TEST(Dispatcher, SystemMonitorCommandsAnswerInTheirEdition) {
    const auto& monitor = editions[2].panel_url;
    auto keys = [](const json& value) {
        std::vector<std::string> names;
        for (const auto& [key, item] : value.items())
            names.push_back(key);
        return names;
    };
    auto snapshot = call(monitor, "sysmon_snapshot", json::object());
    ASSERT_EQ(snapshot.error, std::nullopt);
    EXPECT_EQ(keys(snapshot.value),
              (std::vector<std::string>{"cpu", "disks", "load", "memory", "networks", "os",
                                        "processes", "temps"}));
    auto processes = call(monitor, "sysmon_processes", json::object());
    ASSERT_EQ(processes.error, std::nullopt);
    EXPECT_EQ(processes.value["self"], ::getpid());
    bool self_listed = false;
    for (const auto& entry : processes.value["processes"])
        self_listed = self_listed || entry["pid"] == ::getpid();
    EXPECT_TRUE(self_listed);

    auto child = start_sleep();
    ASSERT_TRUE(child.ok());
    const json pid = child->pid();
    EXPECT_EQ(call(monitor, "sysmon_priority", json{{"pid", pid}, {"level", "below"}}).error,
              std::nullopt);
    // The kill names a process of the list the page was shown, in the same state.
    shell::StateRegistry kept;
    register_managed_states(kept, monitor);
    ASSERT_EQ(call_with(&kept, monitor, "sysmon_processes", json::object()).error, std::nullopt);
    auto killed = call_with(&kept, monitor, "sysmon_kill", json{{"pid", pid}, {"tree", nullptr}});
    if (killed.value != json{{"asked", 1}, {"ended", 1}})
        (void)child->send_signal(SIGKILL);
    EXPECT_EQ(killed.value.dump(), R"({"asked":1,"ended":1})");
    EXPECT_EQ(child->wait()->kind, process::ExitKind::Killed);

    struct Row {
        std::string_view command;
        json args;
        std::optional<std::string> error;
    };
    const Row rows[] = {
        {"sysmon_kill", json{{"pid", 4}}, "this process cannot be ended"},
        {"sysmon_kill", json{{"pid", ::getpid()}, {"tree", true}}, "this process cannot be ended"},
        {"sysmon_priority", json{{"pid", 4}, {"level", "high"}}, "not allowed"},
        {"sysmon_run", json{{"cmd", "  "}}, "empty"},
        {"sysmon_run", json::object(), missing("cmd", "sysmon_run")},
        {"sysmon_services", json::object(), std::nullopt},
        {"sysmon_startup", json::object(), std::nullopt},
        {"sysmon_app_windows", json::object(), std::nullopt},
        {"sysmon_gpus", json::object(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.args.dump());
        auto outcome = call(monitor, row.command, row.args);
        EXPECT_EQ(outcome.error, row.error);
    }
    EXPECT_TRUE(call(monitor, "sysmon_services", json::object()).value["services"].is_array());
    EXPECT_TRUE(call(monitor, "sysmon_startup", json::object()).value["startup"].is_array());
    EXPECT_TRUE(call(monitor, "sysmon_app_windows", json::object()).value["pids"].is_array());
    EXPECT_TRUE(call(monitor, "sysmon_gpus", json::object()).value["gpus"].is_array());
}

// The application's own helper programs are not the page's to end or renice; the remote-desktop
// helper here, started for real and waiting for its request on a FIFO we keep open.
TEST(Dispatcher, TheSystemMonitorLeavesTheApplicationsHelpersAlone) {
    const auto& monitor = editions[2].panel_url;
    char folder[] = "/tmp/tovik-dispatch-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/request";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC); // never blocks, keeps it open
    ASSERT_GE(writer, 0);
    process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "exec \"$0\" < \"$1\"",
                    TOVIK_BINARY_DIR "/src/main/tovik-remote-desktop-helper", fifo};
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    auto helper = process::spawn(options);
    ASSERT_TRUE(helper.ok());
    const json pid = helper->pid();
    auto ps_stat = [&] {
        process::RunOptions ps;
        ps.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C"};
        auto listed = process::run_capture("/usr/bin/ps", {"-o", "stat=", "-p", pid.dump()}, ps);
        return listed.ok() ? listed->output : "";
    };
    // Until the shell has become the helper, it is only a shell of ours.
    ASSERT_TRUE([&] {
        for (int tries = 0; tries < 1000; ++tries) {
            char exe[4096] = {};
            const std::string link = "/proc/" + pid.dump() + "/exe";
            if (::readlink(link.c_str(), exe, sizeof exe - 1) > 0 &&
                std::string(exe).ends_with("/tovik-remote-desktop-helper"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }());
    for (const json& tree : {json(nullptr), json(true)})
        EXPECT_EQ(call(monitor, "sysmon_kill", json{{"pid", pid}, {"tree", tree}}).error,
                  "this process cannot be ended");
    EXPECT_EQ(call(monitor, "sysmon_priority", json{{"pid", pid}, {"level", "low"}}).error,
              "could not change the priority (more rights needed)");
    const std::string stat = ps_stat();
    EXPECT_FALSE(stat.empty());
    EXPECT_NE(stat.front(), 'Z');
    ::close(writer); // an empty request: it gives up on its own
    EXPECT_TRUE(helper->wait().ok());
    std::filesystem::remove_all(folder);
}

TEST(Dispatcher, TheTerminalEditionKeepsTheSystemMonitorTexts) {
    const auto& terminal = editions[0].panel_url;
    const std::string gate = "system monitor commands are only available in the System Monitor app";
    struct Row {
        std::string_view command;
        json args;
        std::string error;
    };
    const Row rows[] = {
        {"sysmon_snapshot", json::object(), not_managed("state", "sysmon_snapshot")},
        {"sysmon_processes", json::object(), not_managed("state", "sysmon_processes")},
        {"sysmon_kill", json{{"pid", 7}}, not_managed("state", "sysmon_kill")},
        {"sysmon_gpus", json::object(), not_managed("state", "sysmon_gpus")},
        {"sysmon_priority", json{{"pid", 7}, {"level", "low"}}, gate},
        {"sysmon_services", json::object(), gate},
        {"sysmon_startup", json::object(), gate},
        {"sysmon_app_windows", json::object(), gate},
        {"sysmon_run", json{{"cmd", "true"}}, gate},
    };
    for (const auto& row : rows)
        EXPECT_EQ(call(terminal, row.command, row.args).error, row.error) << row.command;
}

TEST(Dispatcher, PageStateCommandsRefuseOtherPages) {
    // Without a shell there is no window to be the application's own page.
    const auto& terminal = editions[0].panel_url;
    EXPECT_EQ(call(terminal, "tovik_app_ready", json::object()).error,
              "ready: not the application's own page");
    for (std::string_view name : {"tovik_gate_open", "tovik_gate_show"})
        EXPECT_EQ(call(terminal, name, shell::RawBytes{}).error,
                  "gate: not the application's own page");
}

} // namespace
} // namespace tovik::app

namespace tovik::app {
namespace {

TEST(Dispatcher, ATaskThatThrowsEndsAloneWithoutAnAnswer) {
    std::vector<Command> table;
    table.push_back({"boom",
                     {},
                     RunMode::Task,
                     [](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
                         throw std::runtime_error("body failed");
                     }});
    table.push_back({"fine",
                     {},
                     RunMode::Task,
                     [](CommandContext&, const DecodedArgs&) -> Result<nlohmann::json> {
                         return nlohmann::json("ok");
                     }});
    Dispatcher dispatcher(std::move(table), [](std::type_index) { return nullptr; });
    auto send = [&](std::string name, std::shared_ptr<RecordingRouter> router) {
        shell::CommandRequest request;
        request.command = std::move(name);
        request.args = nlohmann::json::object();
        request.responder = shell::Responder(router, "main", 1, 2);
        EXPECT_TRUE(dispatcher.invoke(request));
    };
    auto boom = std::make_shared<RecordingRouter>();
    auto fine = std::make_shared<RecordingRouter>();
    send("boom", boom);
    send("fine", fine);
    auto answer = fine->answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->second, "ok");
    EXPECT_FALSE(boom->answer().has_value());
}

} // namespace
} // namespace tovik::app

namespace tovik::app {
namespace {

// Holds every thread of a runtime's blocking pool until released.
class BusyPool {
  public:
    BusyPool(runtime::Runtime& runtime, std::size_t threads) {
        for (std::size_t i = 0; i < threads; ++i)
            runtime.spawn_blocking([this] {
                std::unique_lock lock(mutex_);
                ++waiting_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return released_; });
            });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ == threads; });
    }
    void release() {
        std::scoped_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    ~BusyPool() { release(); }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t waiting_ = 0;
    bool released_ = false;
};

// An edition's command table on a runtime of two workers and two blocking threads, so that a
// BusyPool can hold all of them; send() makes a call as the page at `caller`.
struct SmallPoolEdition {
    explicit SmallPoolEdition(const std::string& panel_url)
        : runtime({.worker_threads = 2, .max_blocking_threads = 2}) {
        register_managed_states(states, panel_url);
        dispatcher.emplace(
            command_table(panel_url), [this](std::type_index type) { return states.get(type); },
            &runtime);
    }
    std::shared_ptr<RecordingRouter> send(std::string command, json args,
                                          std::string_view caller = own_page) {
        auto router = std::make_shared<RecordingRouter>();
        shell::CommandRequest request;
        request.command = std::move(command);
        request.args = std::move(args);
        request.window_label = "main";
        request.caller = url::parse(caller).value();
        request.responder = shell::Responder(router, "main", 1, 2);
        EXPECT_TRUE(dispatcher->invoke(request));
        return router;
    }
    runtime::Runtime runtime;
    shell::StateRegistry states;
    std::optional<Dispatcher> dispatcher;
};

// The process list and the kill read all of /proc: they leave the event loop to the pages and
// wait on the blocking pool, one after the other in the order they were called, while a refusal
// of another page is answered at once.
TEST(Dispatcher, TheProcessListAndTheKillWaitOnThePoolInCallOrder) {
    const auto& monitor = editions[2].panel_url;
    SmallPoolEdition edition(monitor);
    auto& runtime = edition.runtime;
    auto send = [&](std::string command, json args, std::string_view caller = own_page) {
        return edition.send(std::move(command), std::move(args), caller);
    };
    auto child = start_sleep();
    ASSERT_TRUE(child.ok());

    BusyPool busy(runtime, 2);
    auto refused = send("sysmon_processes", json::object(), "https://example.org/")->answer();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->first, 2u);
    // The kill names the child that only the list before it shows the page.
    auto listed = send("sysmon_processes", json::object());
    auto killed = send("sysmon_kill", json{{"pid", child->pid()}});
    auto listed_again = send("sysmon_processes", json::object());
    EXPECT_TRUE(listed->none_yet());
    EXPECT_TRUE(killed->none_yet());
    busy.release();
    auto list = listed->answer();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->first, 1u);
    EXPECT_EQ(list->second["self"], ::getpid());
    auto kill = killed->answer();
    ASSERT_TRUE(kill.has_value());
    EXPECT_EQ(kill->second.dump(), R"({"asked":1,"ended":1})");
    ASSERT_TRUE(listed_again->answer().has_value());
    EXPECT_EQ(child->wait()->kind, process::ExitKind::Killed);
}

TEST(Dispatcher, ATaskWithABlockingPartChecksOnAWorkerAndWaitsOnThePool) {
    runtime::Runtime runtime({.worker_threads = 2, .max_blocking_threads = 2});
    struct Seen {
        std::atomic<bool> checked_on_worker{false};
        std::atomic<bool> blocked_off_worker{false};
        std::atomic<bool> finished_on_worker{false};
    };
    auto seen = std::make_shared<Seen>();
    std::vector<Command> table;
    table.push_back({"mint",
                     {ArgDescriptor{ArgKind::Text, "access"}},
                     RunMode::BlockingTask,
                     [&runtime, seen](CommandContext&, const DecodedArgs& args) -> Answer {
                         seen->checked_on_worker = runtime.on_worker_thread();
                         if (args.get<std::string>(0) == "refused")
                             return Error::message("mint: not the application's own page");
                         return Answer::after_blocking(
                             [&runtime, seen] {
                                 seen->blocked_off_worker = !runtime.on_worker_thread();
                                 return 41;
                             },
                             [&runtime, seen](int value) -> Result<nlohmann::json> {
                                 seen->finished_on_worker = runtime.on_worker_thread();
                                 return nlohmann::json(value + 1);
                             });
                     }});
    table.push_back(
        {"forget", {}, RunMode::BlockingTask, [](CommandContext&, const DecodedArgs&) -> Answer {
             return Answer::after_blocking(
                 []() -> Result<nlohmann::json> { return nlohmann::json(true); });
         }});
    table.push_back({"forget_quietly",
                     {},
                     RunMode::BlockingTask,
                     [](CommandContext&, const DecodedArgs&) -> Answer {
                         return Answer::after_blocking(
                             [] {}, []() -> Answer { return nlohmann::json(false); });
                     }});
    Dispatcher dispatcher(
        std::move(table), [](std::type_index) { return nullptr; }, &runtime);
    auto send = [&](json args, std::string command = "mint") {
        auto router = std::make_shared<RecordingRouter>();
        shell::CommandRequest request;
        request.command = std::move(command);
        request.args = std::move(args);
        request.responder = shell::Responder(router, "main", 1, 2);
        EXPECT_TRUE(dispatcher.invoke(request));
        return router;
    };

    BusyPool busy(runtime, 2);
    // Decoding and the checks answer while every blocking thread is taken.
    auto missing_key = send(json::object())->answer();
    ASSERT_TRUE(missing_key.has_value());
    EXPECT_EQ(missing_key->second, missing("access", "mint"));
    auto refused = send(json{{"access", "refused"}})->answer();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->second, "mint: not the application's own page");
    EXPECT_TRUE(seen->checked_on_worker);

    // The blocking part waits for a thread of the pool, holding no worker meanwhile.
    auto waiting = send(json{{"access", "token"}});
    auto also_missing = send(json::object())->answer();
    ASSERT_TRUE(also_missing.has_value());
    EXPECT_TRUE(waiting->none_yet());
    busy.release();
    auto answered = waiting->answer();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->first, 1u);
    EXPECT_EQ(answered->second, 42);
    EXPECT_TRUE(seen->blocked_off_worker);
    EXPECT_TRUE(seen->finished_on_worker);
    for (auto [command, value] : {std::pair{"forget", true}, std::pair{"forget_quietly", false}}) {
        auto answer = send(json::object(), command)->answer();
        ASSERT_TRUE(answer.has_value()) << command;
        EXPECT_EQ(answer->second, value) << command;
    }
}

// A blocking part that throws ends abnormally; its call is answered with the runtime's text for
// that, as the runtime reports it, and the runtime goes on.
TEST(Dispatcher, ABlockingPartThatThrowsAnswersWithTheRuntimesText) {
    runtime::Runtime runtime({.worker_threads = 2, .max_blocking_threads = 2});
    std::vector<Command> table;
    table.push_back({"install", {}, RunMode::BlockingTask, [](CommandContext&, const DecodedArgs&) {
                         return Answer::after_blocking([]() -> Result<nlohmann::json> {
                             throw std::runtime_error("installer gone");
                         });
                     }});
    table.push_back({"quiet", {}, RunMode::BlockingTask, [](CommandContext&, const DecodedArgs&) {
                         return Answer::after_blocking([] { throw 7; },
                                                       []() -> Answer { return json(true); });
                     }});
    table.push_back({"fine", {}, RunMode::BlockingTask, [](CommandContext&, const DecodedArgs&) {
                         return Answer::after_blocking(
                             []() -> Result<nlohmann::json> { return json("ok"); });
                     }});
    Dispatcher dispatcher(
        std::move(table), [](std::type_index) { return nullptr; }, &runtime);
    struct Case {
        std::string command;
        std::uint32_t id;
        json answer;
    };
    const Case cases[] = {
        {"install", 2, "task panicked: installer gone"},
        {"quiet", 2, "task panicked: unknown exception"},
        {"fine", 1, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto router = std::make_shared<RecordingRouter>();
        shell::CommandRequest request;
        request.command = c.command;
        request.args = json::object();
        request.responder = shell::Responder(router, "main", 1, 2);
        ASSERT_TRUE(dispatcher.invoke(request));
        auto answer = router->answer();
        ASSERT_TRUE(answer.has_value()) << "the page is answered";
        EXPECT_EQ(answer->first, c.id);
        EXPECT_EQ(answer->second, c.answer);
    }
}

} // namespace
} // namespace tovik::app

namespace tovik::app {
namespace {

// The file manager's calls and each slot's calls do their work off the calling thread (the
// event loop), one at a time and in the order they came; a refusal is still answered at once.
TEST(Dispatcher, FileManagerAndSlotCallsWorkOffTheLoopInCallOrder) {
    SmallPoolEdition edition(editions[1].panel_url);
    auto& runtime = edition.runtime;
    auto send = [&](std::string command, json args, std::string_view caller = own_page) {
        return edition.send(std::move(command), std::move(args), caller);
    };
    auto scratch =
        std::filesystem::temp_directory_path() / ("tovik-in-order-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    const std::string folder = (scratch / "made").string();

    std::optional<BusyPool> busy(std::in_place, runtime, 2);
    auto refused = send("fm_list", {{"path", scratch.string()}}, "https://example.org/")->answer();
    ASSERT_TRUE(refused.has_value()) << "a refusal waits for nothing";
    EXPECT_EQ(refused->first, 2u);
    auto made = send("fm_mkdir", {{"path", folder}});
    auto listed = send("fm_list", {{"path", scratch.string()}});
    auto begun = send("tovik_dolmek_begin", {{"filename", "in-order.deb"}, {"total", 6}});
    auto first = send("tovik_dolmek_chunk", {{"data", "YWJj"}});
    auto second = send("tovik_dolmek_chunk", {{"data", "ZGVm"}});
    for (auto* router : {&made, &listed, &begun, &first, &second})
        EXPECT_TRUE((*router)->none_yet()) << "the work waits for the pool, not the caller";
    busy.reset();

    ASSERT_TRUE(made->answer().has_value());
    auto list = listed->answer();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->first, 1u) << list->second;
    EXPECT_NE(list->second.dump().find("\"made\""), std::string::npos)
        << "the list came after the folder was made: " << list->second;
    auto path = begun->answer();
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(path->first, 1u) << path->second;
    EXPECT_EQ(first->answer()->second, 3);
    EXPECT_EQ(second->answer()->second, 6);
    std::ifstream in(path->second.get<std::string>(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abcdef");
    ASSERT_TRUE(send("tovik_dolmek_cancel", json::object())->answer().has_value());
    std::filesystem::remove_all(scratch);
}

} // namespace
} // namespace tovik::app
