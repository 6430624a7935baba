#include "system_monitor/process_commands.h"

#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/process_control.h"
#include "platform/sysinfo/text_fields.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <thread>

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

// What the page does: it ends a process of the list it was shown.
Result<json> list_and_kill(MonitorState& state, std::uint32_t pid, bool tree) {
    EXPECT_TRUE(sysmon_processes(monitor_panel, state).ok());
    return sysmon_kill(monitor_panel, state, pid, tree);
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
    // Listed once the kernel says the child has become sleep and sleeps: just started, it may
    // still be running toward its exec.
    ASSERT_TRUE(testing::eventually([pid] {
        auto stat = sysinfo::read_process_stat({}, pid);
        return stat && stat->name == "sleep" && stat->state == sysinfo::ProcessState::Sleeping;
    }));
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

// One ps column for every process: pid to the column's text, as ps prints it.
std::map<std::uint32_t, std::string> ps_column(const std::string& column) {
    process::RunOptions options;
    options.environment = plain_environment;
    auto result = process::run_capture("/usr/bin/ps",
                                       {"-e", "-ww", "-o", "pid=,state=," + column + "="}, options);
    EXPECT_TRUE(result.ok());
    std::map<std::uint32_t, std::string> column_of;
    if (!result.ok())
        return column_of;
    std::istringstream lines(result->output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::uint32_t pid = 0;
        std::string state;
        if (!(fields >> pid >> state) || state == "Z")
            continue;
        std::string rest;
        std::getline(fields, rest);
        const auto first = rest.find_first_not_of(' ');
        column_of[pid] = first == std::string::npos ? "" : rest.substr(first);
    }
    return column_of;
}

// mem, cmd and exe of every process against ps, read around the list: a process whose column
// changed between the two ps runs is left out, every other one has to match. One started before
// the list and exec'd another program since, and one whose program file was deleted, are among
// them.
TEST(Processes, MemCmdAndExeAreThoseOfPsForEveryProcess) {
    MonitorState state;
    testing::ScratchDir dir;
    const std::string program = dir.path() + "/doomed_sleep";
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    auto doomed = start(program, {"600"});
    auto execs = start("/bin/sh", {"-c", "sleep 0.3; exec /bin/sleep 601"});
    const auto exec_pid = static_cast<std::uint32_t>(execs.pid());
    auto before_exec = listed(state, exec_pid);
    ASSERT_TRUE(before_exec.has_value());
    ASSERT_TRUE(testing::eventually([&] {
        auto stat = sysinfo::read_process_stat({}, exec_pid);
        return stat && stat->name == "sleep";
    }));
    std::filesystem::remove(program);

    struct Column {
        std::string ps;
        std::string key;
    };
    const Column columns[] = {{"rss", "mem"}, {"args", "cmd"}, {"exe", "exe"}};
    auto ours = [](const json& entry, const std::string& key) -> std::string {
        if (key == "mem")
            return std::to_string(entry["mem"].get<std::uint64_t>() / 1024);
        if (key == "exe")
            return entry["exe"].is_null() ? "-" : entry["exe"].get<std::string>();
        // ps prints a line break or a tab inside an argument as a space; the list keeps it.
        std::string cmd = entry["cmd"].get<std::string>();
        std::replace_if(
            cmd.begin(), cmd.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
        return cmd;
    };
    // A process can change a column and change it back between the two ps runs (a busy
    // process's resident size does): a difference counts only when it shows in every round.
    std::vector<std::string> differences;
    std::size_t compared = 0;
    std::set<std::uint32_t> seen;
    for (int round = 0; round < 3 && (round == 0 || !differences.empty()); ++round) {
        differences.clear();
        compared = 0;
        seen.clear();
        std::map<std::string, std::map<std::uint32_t, std::string>> before, after;
        for (const auto& column : columns)
            before[column.key] = ps_column(column.ps);
        auto result = sysmon_processes(monitor_panel, state);
        for (const auto& column : columns)
            after[column.key] = ps_column(column.ps);
        ASSERT_TRUE(result.ok());
        for (const auto& entry : (*result)["processes"]) {
            const auto pid = entry["pid"].get<std::uint32_t>();
            if (entry["status"] == "zombie" || entry["cmd"] == "")
                continue; // kernel threads: ps shows their name in brackets
            seen.insert(pid);
            for (const auto& column : columns) {
                auto was = before[column.key].find(pid);
                auto is = after[column.key].find(pid);
                if (was == before[column.key].end() || is == after[column.key].end() ||
                    was->second != is->second)
                    continue;
                std::string expected = is->second;
                // ps shows the kernel's mark of a deleted program file; the list shows the path.
                if (column.key == "exe" && expected.ends_with(" (deleted)"))
                    expected.resize(expected.size() - 10);
                if (const auto got = ours(entry, column.key); got != expected)
                    differences.push_back(column.key + " of " + std::to_string(pid) + ": " + got +
                                          " against ps's " + expected);
                ++compared;
            }
        }
    }
    for (const auto& difference : differences)
        ADD_FAILURE() << difference;
    EXPECT_TRUE(seen.contains(exec_pid));
    EXPECT_TRUE(seen.contains(static_cast<std::uint32_t>(doomed.pid())));
    EXPECT_GT(compared, 3u * 3u);
    (void)doomed.send_signal(SIGKILL);
    (void)execs.send_signal(SIGKILL);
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
    auto result = list_and_kill(state, static_cast<std::uint32_t>(child.pid()), false);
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
    auto result = list_and_kill(state, root, true);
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
    auto result = list_and_kill(state, root, true);
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->dump(), R"({"asked":41,"ended":41})");
    for (const auto& process : tree) // whatever a failed kill left
        (void)process.kill();
    (void)child.wait();
}

// The processes whose command line is exactly `args`, wherever they hang now.
std::vector<std::uint32_t> running(const std::vector<std::string>& args) {
    std::vector<std::uint32_t> found;
    for (const auto& [pid, process] : sysinfo::read_stat_table({}).entries)
        if (process.state != sysinfo::ProcessState::Zombie &&
            sysinfo::read_command_line({}, pid) == args)
            found.push_back(pid);
    return found;
}

// A parent that keeps forking while it is ended: every child it had, the ones born while the
// kill walked the tree among them, ends with it, and each one counted as ended has ended.
TEST(Kill, AParentThatKeepsForkingLeavesNoChildBehind) {
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        const std::string marker = std::to_string(7000 + trial) + "." + std::to_string(::getpid());
        MonitorState state;
        auto parent =
            start("/usr/bin/python3", {"-c",
                                       "import os, sys, time\n"
                                       "for _ in range(3000):\n"
                                       "    if os.fork() == 0:\n"
                                       "        os.execv('/bin/sleep', ['sleep', sys.argv[1]])\n"
                                       "    time.sleep(0.002)\n"
                                       "time.sleep(600)\n",
                                       marker});
        const auto root = static_cast<std::uint32_t>(parent.pid());
        ASSERT_TRUE(testing::eventually([&] { return running({"sleep", marker}).size() >= 20; }));
        auto result = list_and_kill(state, root, true);
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_GE((*result)["asked"].get<int>(), 21);
        EXPECT_EQ((*result)["ended"], (*result)["asked"]) << result->dump();
        (void)parent.wait();
        const auto left = running({"sleep", marker});
        EXPECT_TRUE(left.empty()) << left.size() << " children left alive";
        for (const auto pid : left) // ours, by their ids
            if (auto held = sysinfo::HeldProcess::open_current({}, pid))
                (void)held->kill();
    }
}

// A pid that the list showed and that another process took since: the kill ends nobody.
TEST(Kill, APidTakenByAnotherProcessSinceTheListIsNotEnded) {
    if (::geteuid() != 0 || ::access("/proc/sys/kernel/ns_last_pid", W_OK) != 0)
        GTEST_SKIP() << "choosing the next pid needs root";
    MonitorState state;
    auto first = start("/bin/sleep", {"600"});
    const auto pid = static_cast<std::uint32_t>(first.pid());
    ASSERT_TRUE(listed(state, pid).has_value());
    (void)first.send_signal(SIGKILL);
    (void)first.wait();
    // A process is known by its pid and its start time, which the kernel gives in clock ticks
    // (10 ms): a process that took the pid within the same tick cannot be told apart by anyone,
    // ps included. Start the second one ticks later, as any real reuse of a listed pid is.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Other processes of the machine may take the pid first (a test that forks every few
    // milliseconds may run beside this one): try again until we get it.
    process::ChildProcess second;
    for (int tries = 0; tries < 2000 && second.pid() != static_cast<int>(pid); ++tries) {
        if (second.pid() > 0) {
            (void)second.send_signal(SIGKILL);
            (void)second.wait();
        }
        std::ofstream("/proc/sys/kernel/ns_last_pid") << pid - 1;
        second = start("/bin/sleep", {"601"});
    }
    ASSERT_EQ(second.pid(), static_cast<int>(pid));
    for (bool tree : {false, true}) {
        auto result = sysmon_kill(monitor_panel, state, pid, tree);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->dump(), R"({"asked":1,"ended":0})") << tree;
    }
    EXPECT_FALSE(ended(pid));
    // Once listed, it is the process the page was shown.
    auto result = list_and_kill(state, pid, false);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->dump(), R"({"asked":1,"ended":1})");
    (void)second.wait();
}

// Kernel threads take no signal and a zombie has ended already: neither is ended by a kill.
TEST(Kill, AKernelThreadIsRefusedAndAZombieIsNotEnded) {
    MonitorState state;
    std::optional<std::uint32_t> kernel_thread;
    for (const auto& [pid, process] : sysinfo::read_stat_table({}).entries)
        if (process.kernel_thread && pid >= 5) {
            kernel_thread = pid;
            break;
        }
    if (kernel_thread) {
        auto result = list_and_kill(state, *kernel_thread, false);
        ASSERT_FALSE(result.ok()) << result->dump();
        EXPECT_EQ(result.error().text(), "this process cannot be ended");
    }
    auto zombie = start("/bin/true", {});
    const auto pid = static_cast<std::uint32_t>(zombie.pid());
    ASSERT_TRUE(testing::eventually([&] {
        auto stat = sysinfo::read_process_stat({}, pid);
        return stat && stat->state == sysinfo::ProcessState::Zombie;
    }));
    for (bool tree : {false, true}) {
        auto result = list_and_kill(state, pid, tree);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->dump(), R"({"asked":1,"ended":0})") << tree;
    }
    (void)zombie.wait();
    if (!kernel_thread)
        GTEST_SKIP() << "no kernel thread is visible here";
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

// A process that is gone: a number past the system's largest, which no process can have, where a
// child's number just freed could be taken again by any process the other tests start.
TEST(Kill, AProcessThatIsGoneIsAskedButNotEnded) {
    MonitorState state;
    std::ifstream pid_max_file("/proc/sys/kernel/pid_max");
    std::uint32_t pid_max = 0;
    ASSERT_TRUE(pid_max_file >> pid_max);
    const std::uint32_t pid = pid_max + 1;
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
