// Figures of a loaded machine. These tests spin CPUs, so they run alone: other tests beside
// them would both disturb the figures and be slowed down.
#include "platform/process/spawn.h"
#include "system_monitor/process_commands.h"
#include "system_monitor/snapshot.h"
#include "system_monitor/testing/monitor_testing.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tovik::system_monitor {
namespace {

using nlohmann::json;
using testing::monitor_panel;

json snapshot(MonitorState& state) {
    auto result = take_snapshot(monitor_panel, state);
    EXPECT_TRUE(result.ok());
    return result.ok() ? *result : json();
}

process::ChildProcess spin() {
    process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "while :; do :; done"};
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    options.stdin_mode = process::StdinMode::Null;
    auto child = process::spawn(options);
    EXPECT_TRUE(child.ok());
    return child.ok() ? std::move(*child) : process::ChildProcess();
}

std::optional<json> listed(MonitorState& state, std::uint32_t pid) {
    auto result = sysmon_processes(monitor_panel, state);
    EXPECT_TRUE(result.ok());
    for (const auto& entry : (*result)["processes"])
        if (entry["pid"] == pid)
            return entry;
    return std::nullopt;
}

TEST(Snapshot, CpuUseOfABusyChildRisesAboveAnIdleReading) {
    MonitorState state;
    snapshot(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double idle = snapshot(state)["cpu"]["usage"].get<double>();

    const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<process::ChildProcess> spinners;
    for (long i = 0; i < cpus; ++i)
        spinners.push_back(spin());
    snapshot(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const json busy = snapshot(state);
    for (auto& child : spinners) {
        (void)child.send_signal(SIGKILL);
        (void)child.wait();
    }
    // Every CPU spun: the machine reads nearly full, whatever else was running at the idle
    // reading. A machine already saturated then may read a hair under its 100.
    EXPECT_GT(busy["cpu"]["usage"].get<double>(), 80.0);
    EXPECT_GE(busy["cpu"]["usage"].get<double>(), idle - 1.0);
    for (const auto& core : busy["cpu"]["cores"])
        EXPECT_GT(core["usage"].get<double>(), 50.0);
}

TEST(Processes, ABusyChildShowsItsShareOfTheMachine) {
    MonitorState state;
    auto child = spin();
    const auto pid = static_cast<std::uint32_t>(child.pid());
    // What the kernel charged the child between the two listings, measured beside them: on a
    // loaded machine the child gets less than a whole CPU, and the figure must say how much.
    auto ticks = [&] { return sysinfo::read_process_stat({}, pid)->cpu_ticks; };
    listed(state, pid);
    const auto ticks_before = ticks();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto entry = listed(state, pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto ticks_after = ticks();
    (void)child.send_signal(SIGKILL);
    ASSERT_TRUE(entry.has_value());
    const double cpus = double(::sysconf(_SC_NPROCESSORS_ONLN));
    const double tick = 1.0 / double(::sysconf(_SC_CLK_TCK));
    const double used = double(ticks_after - ticks_before) * tick / seconds;
    ASSERT_GT(used, 0.2) << "the child hardly ran";
    // A share of the whole machine: one CPU's worth divided by the number of CPUs.
    const double expected = used * 100.0 / cpus;
    const double slack = expected * 0.2 + 2 * tick / seconds * 100.0 / cpus;
    EXPECT_NEAR((*entry)["cpu"].get<double>(), expected, slack);
}

} // namespace
} // namespace tovik::system_monitor
