#include "system_monitor/process_commands.h"

#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/process_control.h"
#include "platform/sysinfo/text_fields.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <pwd.h>
#include <sys/resource.h>

namespace tovik::system_monitor {
namespace {

using nlohmann::json;
using testing::monitor_panel;

const std::vector<std::string> plain_environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

process::ChildProcess start(const std::string& program, std::vector<std::string> args) {
    process::SpawnOptions options;
    options.program = program;
    options.args = std::move(args);
    options.environment = plain_environment;
    options.stdin_mode = process::StdinMode::Null;
    options.output = process::OutputMode::Null;
    auto child = process::spawn(options);
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : child.error().text());
    return child.ok() ? std::move(*child) : process::ChildProcess();
}

std::optional<json> listed(MonitorState& state, std::uint32_t pid) {
    auto result = sysmon_processes(monitor_panel, state);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ((*result)["self"], ::getpid());
    for (const auto& entry : (*result)["processes"])
        if (entry["pid"] == pid)
            return entry;
    return std::nullopt;
}

// Gone, or ended and waiting for a parent that is not us to reap it.
bool ended(std::uint32_t pid) {
    auto stat = sysinfo::read_process_stat({}, pid);
    return !stat || stat->state == sysinfo::ProcessState::Zombie;
}

std::vector<int> thread_nice_values(std::uint32_t pid) {
    std::vector<int> values;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(folder)) {
        auto text = sysinfo::read_bounded(task.path().string() + "/stat");
        if (!text)
            continue;
        // The fields point into the text, so it has to outlive them.
        const std::string after_name = text->substr(text->rfind(')') + 1);
        const auto fields = sysinfo::split_blanks(after_name);
        values.push_back(std::stoi(std::string(fields[16])));
    }
    return values;
}

TEST(Processes, AStartedChildIsListedWithNameParentAndCommandLine) {
    MonitorState state;
    auto child = start("/bin/sleep", {"600"});
    const auto pid = static_cast<std::uint32_t>(child.pid());
    const auto entry = listed(state, pid);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ((*entry)["name"], "sleep");
    EXPECT_EQ((*entry)["ppid"], ::getpid());
    EXPECT_EQ((*entry)["cmd"], "/bin/sleep 600");
    EXPECT_TRUE((*entry)["exe"].get<std::string>().ends_with("/sleep"));
    EXPECT_EQ((*entry)["user"], ::getpwuid(::getuid())->pw_name);
    EXPECT_EQ((*entry)["status"], "sleeping");
    EXPECT_GT((*entry)["mem"].get<std::uint64_t>(), 0u);
    EXPECT_GE((*entry)["vmem"].get<std::uint64_t>(), (*entry)["mem"].get<std::uint64_t>());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_NEAR((*entry)["start"].get<double>(), double(now), 3.0);
    (void)child.send_signal(SIGKILL);
}

TEST(Processes, ALongNameIsTheExecutablesFileName) {
    testing::ScratchDir dir;
    const std::string program = dir.path() + "/sleep_for_quite_a_while";
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    MonitorState state;
    auto child = start(program, {"600"});
    const auto entry = listed(state, static_cast<std::uint32_t>(child.pid()));
    (void)child.send_signal(SIGKILL);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ((*entry)["name"], "sleep_for_quite_a_while");
}

TEST(ProcessNames, TheNameRule) {
    struct Row {
        std::string name;
        std::optional<std::string> exe;
        std::string shown;
    };
    const Row rows[] = {
        {"sleep_for_quite", "/tmp/sleep_for_quite_a_while", "sleep_for_quite_a_while"},
        {"sleep_for_quit", "/tmp/sleep_for_quite_a_while", "sleep_for_quit"}, // 14 bytes
        {"sleep_for_quite", "/tmp/other_program_name_here", "sleep_for_quite"},
        {"sleep_for_quite", std::nullopt, "sleep_for_quite"},
        {"sleep_for_quite", "/tmp/", "sleep_for_quite"},
        {"sleep_for_quite", "/tmp/sleep_for_quite", "sleep_for_quite"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(display_name(row.name, row.exe), row.shown) << row.name;
}

TEST(Kill, EndsAChild) {
    MonitorState state;
    auto child = start("/bin/sleep", {"600"});
    auto result = sysmon_kill(monitor_panel, state, static_cast<std::uint32_t>(child.pid()), false);
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result->dump(), R"({"asked":1,"ended":1})");
    auto status = child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->kind, process::ExitKind::Killed);
    EXPECT_EQ(status->code, SIGKILL);
}

TEST(Kill, EndsATreeOfRealDescendants) {
    MonitorState state;
    // A process with a sleeping child and a second one that has one of its own. None of them
    // waits for its children: a shell's `wait` would end it by itself once the kill had ended its
    // children, before its own turn came, and it would not count as ended by the kill.
    auto child =
        start("/bin/sh", {"-c", "sleep 600 & sh -c 'sleep 600 & exec sleep 600' & exec sleep 600"});
    const auto root = static_cast<std::uint32_t>(child.pid());
    std::vector<std::uint32_t> tree;
    ASSERT_TRUE(testing::eventually([&] {
        auto record = state.record.lock();
        sysinfo::refresh_processes((*record)->roots, (*record)->processes);
        tree = kill_targets((*record)->processes, root, true, sysinfo::own_pid());
        return tree.size() == 4;
    }));
    auto result = sysmon_kill(monitor_panel, state, root, true);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->dump(), R"({"asked":4,"ended":4})");
    (void)child.wait();
    for (auto pid : tree)
        EXPECT_TRUE(testing::eventually([&] { return ended(pid); })) << pid;
}

// A tree larger than the descriptors left to the program is still ended whole.
TEST(Kill, EndsATreeLargerThanTheFreeDescriptors) {
    MonitorState state;
    auto child = start("/bin/sh", {"-c", "for i in $(seq 40); do sleep 600 & done; wait"});
    const auto root = static_cast<std::uint32_t>(child.pid());
    std::vector<sysinfo::HeldProcess> tree;
    ASSERT_TRUE(testing::eventually([&] {
        auto record = state.record.lock();
        sysinfo::refresh_processes((*record)->roots, (*record)->processes);
        tree.clear();
        for (auto pid : kill_targets((*record)->processes, root, true, sysinfo::own_pid()))
            if (auto held = sysinfo::HeldProcess::open_current({}, pid))
                tree.push_back(std::move(*held));
        return tree.size() == 41;
    }));
    std::size_t open_now = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++open_now;
    }
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = open_now + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    auto result = sysmon_kill(monitor_panel, state, root, true);
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->dump(), R"({"asked":41,"ended":41})");
    for (const auto& process : tree) // whatever a failed kill left
        (void)process.kill();
    (void)child.wait();
}

TEST(Kill, TargetsAreFoundBreadthFirstAndSkipThisProgram) {
    sysinfo::ProcessTable table;
    auto add = [&](std::uint32_t pid, std::optional<std::uint32_t> parent) {
        sysinfo::ProcessRecord record;
        record.pid = pid;
        record.ppid = parent;
        table.entries[pid] = record;
    };
    add(100, 1);   // A
    add(200, 100); // B, child of A
    add(300, 200); // C, child of B
    add(150, 100); // a second child of A
    add(400, 100); // this program, a child of A
    add(500, 400); // a child of this program
    EXPECT_EQ(kill_targets(table, 100, true, 400),
              (std::vector<std::uint32_t>{100, 150, 200, 300}));
    EXPECT_EQ(kill_targets(table, 100, false, 400), (std::vector<std::uint32_t>{100}));
    // Ended from the back: C before B before A.
    EXPECT_EQ(kill_targets(table, 200, true, 400), (std::vector<std::uint32_t>{200, 300}));
    // A skipped descendant is left out with what hangs below it.
    EXPECT_EQ(kill_targets(table, 100, true, 400, [](std::uint32_t pid) { return pid == 200; }),
              (std::vector<std::uint32_t>{100, 150}));
}

TEST(Kill, RefusesThisProgramItsParentAndTheLowestIds) {
    MonitorState state;
    for (std::uint32_t pid : {0u, 1u, 4u, static_cast<std::uint32_t>(::getpid()),
                              static_cast<std::uint32_t>(::getppid())}) {
        auto result = sysmon_kill(monitor_panel, state, pid, true);
        ASSERT_FALSE(result.ok()) << pid;
        EXPECT_EQ(result.error().text(), "this process cannot be ended") << pid;
    }
    for (std::uint32_t pid : {0u, 4u, static_cast<std::uint32_t>(::getpid())}) {
        auto result = sysmon_priority(monitor_panel, pid, "low");
        ASSERT_FALSE(result.ok()) << pid;
        EXPECT_EQ(result.error().text(), "not allowed") << pid;
    }
}

TEST(Kill, AProcessThatIsGoneIsAskedButNotEnded) {
    MonitorState state;
    auto child = start("/bin/true", {});
    const auto pid = static_cast<std::uint32_t>(child.pid());
    (void)child.wait();
    auto result = sysmon_kill(monitor_panel, state, pid, false);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->dump(), R"({"asked":1,"ended":0})");
    auto priority = sysmon_priority(monitor_panel, pid, "low");
    ASSERT_FALSE(priority.ok());
    EXPECT_EQ(priority.error().text(), "could not change the priority (more rights needed)");
}

TEST(Priority, LevelWords) {
    struct Row {
        std::string_view level;
        std::string_view priority_class;
        int nice;
    };
    const Row rows[] = {{"low", "Idle", 19},     {"below", "BelowNormal", 10},
                        {"normal", "Normal", 0}, {"above", "AboveNormal", -5},
                        {"high", "High", -10},   {"efficiency", "Idle", 19},
                        {"High", "Normal", 0},   {"", "Normal", 0}};
    for (const auto& row : rows) {
        const auto level = priority_level(row.level);
        EXPECT_EQ(level.priority_class, row.priority_class) << row.level;
        EXPECT_EQ(level.nice, row.nice) << row.level;
    }
}

TEST(Priority, ChangesEveryThreadOfAProcess) {
    auto child =
        start("/usr/bin/python3", {"-c", "import threading, time\n"
                                         "for _ in range(3): threading.Thread(target=time.sleep, "
                                         "args=(600,), daemon=True).start()\n"
                                         "time.sleep(600)"});
    const auto pid = static_cast<std::uint32_t>(child.pid());
    ASSERT_TRUE(testing::eventually([&] { return thread_nice_values(pid).size() == 4; }));
    for (const auto& [level, nice] : std::vector<std::pair<std::string, int>>{
             {"below", 10}, {"low", 19}, {"normal", 0}, {"high", -10}}) {
        if (nice < 0 && ::geteuid() != 0)
            continue; // only root may raise a priority
        auto result = sysmon_priority(monitor_panel, pid, level);
        ASSERT_TRUE(result.ok()) << level << ": " << result.error().text();
        EXPECT_EQ(*result, json(nullptr));
        EXPECT_EQ(thread_nice_values(pid), std::vector<int>(4, nice)) << level;
    }
    (void)child.send_signal(SIGKILL);
}

// The commands as a user without rights over the target, the way a user session runs them.
TEST(ProcessRights, AnUnprivilegedUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed";
    // A copy where any user may run it: the build folder may sit in root's own home.
    testing::ScratchDir dir;
    const std::string probe = dir.path() + "/tovik_monitor_probe";
    std::filesystem::copy_file(
        std::string(TOVIK_BINARY_DIR) + "/src/system_monitor/tovik_monitor_probe", probe);
    ::chmod(probe.c_str(), 0755);
    auto target = start("/bin/sleep", {"600"});
    const std::string pid = std::to_string(target.pid());
    auto as_nobody = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                         probe};
        argv.insert(argv.end(), args.begin(), args.end());
        process::RunOptions options;
        options.environment = plain_environment;
        auto result = process::run_capture("/usr/bin/setpriv", argv, options);
        EXPECT_TRUE(result.ok());
        std::string output = result.ok() ? result->output : "";
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    };
    EXPECT_EQ(as_nobody({"priority", pid, "low"}),
              "could not change the priority (more rights needed)");
    EXPECT_EQ(as_nobody({"kill", pid, "one"}), R"({"asked":1,"ended":0})");
    EXPECT_FALSE(ended(static_cast<std::uint32_t>(target.pid())));
    (void)target.send_signal(SIGKILL);
}

} // namespace
} // namespace tovik::system_monitor
