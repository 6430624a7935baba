// Cost of the system monitor's two polled commands on this machine. The snapshot runs on the
// event-loop thread; the process list holds it only for its checks and runs on the blocking pool.
// Median of 20 calls each, the two commands alternated, on the machine as it is and again with
// 2,100 more processes in the table; for the list, the body's time and the time the command
// table's entry keeps the event loop, and ps over the same processes.
#include "main/command_table.h"
#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "system_monitor/process_commands.h"
#include "system_monitor/snapshot.h"
#include "window_shell/state_registry.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

using namespace tovik;
using Clock = std::chrono::steady_clock;

const std::string panel = "https://app.tovik.io/app/system-monitor";

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The command table's own entry, as the dispatcher runs it: what returns on the event loop, then
// the blocking part that the pool runs.
void measure_through_the_table(const char* label) {
    shell::StateRegistry states;
    app::register_managed_states(states, panel);
    const auto table = app::command_table(panel);
    const auto entry = std::find_if(table.begin(), table.end(), [](const app::Command& command) {
        return command.name == "sysmon_processes";
    });
    auto decoded = app::decode_args(entry->name, entry->args, nlohmann::json::object(),
                                    [&states](std::type_index type) { return states.get(type); });
    app::CommandContext context;
    context.caller = url::parse("tovik://localhost/index.html").value();
    std::vector<double> loop_ms, pool_ms, ps_ms;
    for (int round = 0; round < 20; ++round) {
        auto start = Clock::now();
        auto answer = entry->body(context, *decoded);
        loop_ms.push_back(ms_since(start));
        start = Clock::now();
        if (!answer.ready())
            (void)std::move(answer).take_blocking()()();
        pool_ms.push_back(ms_since(start));
        process::RunOptions options;
        options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "LC_ALL=C"};
        start = Clock::now();
        (void)process::run_capture(
            "/usr/bin/ps", {"-e", "-ww", "-o", "pid,ppid,rss,vsz,stat,lstart,args"}, options);
        ps_ms.push_back(ms_since(start));
    }
    std::printf("%-28s event loop held %7.3f ms   blocking part %7.2f ms   ps -e %7.2f ms\n", label,
                median(loop_ms), median(pool_ms), median(ps_ms));
}

void measure(const char* label) {
    system_monitor::MonitorState state;
    std::vector<double> snapshot_ms, processes_ms;
    std::size_t listed = 0;
    for (int round = 0; round < 20; ++round) {
        auto start = Clock::now();
        auto snapshot = system_monitor::take_snapshot(panel, state);
        snapshot_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        auto processes = system_monitor::sysmon_processes(panel, state);
        processes_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!snapshot.ok() || !processes.ok()) {
            std::fprintf(stderr, "a command failed\n");
            return;
        }
        listed = (*processes)["processes"].size();
    }
    std::printf("%-28s processes %5zu   sysmon_snapshot %7.2f ms   sysmon_processes %7.2f ms\n",
                label, listed, median(snapshot_ms), median(processes_ms));
}

} // namespace

int main() {
    measure("this machine");
    measure_through_the_table("this machine");
    std::vector<process::ChildProcess> extra;
    for (int i = 0; i < 2100; ++i) {
        process::SpawnOptions options;
        options.program = "/bin/sleep";
        options.args = {"600", std::to_string(i) + "e-9"};
        options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
        options.stdin_mode = process::StdinMode::Null;
        options.output = process::OutputMode::Null;
        auto child = process::spawn(options);
        if (child.ok())
            extra.push_back(std::move(*child));
    }
    measure("with 2,100 more processes");
    measure_through_the_table("with 2,100 more processes");
    for (auto& child : extra)
        (void)child.send_signal(SIGKILL);
    return 0;
}
