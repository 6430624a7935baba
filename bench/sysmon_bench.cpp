// Cost of the system monitor's two polled commands on this machine: both run on the event-loop
// thread, so their time is time the window cannot answer. Median of 20 calls each, the two
// commands alternated, on the machine as it is and again with 300 more processes in the table.
#include "platform/process/spawn.h"
#include "system_monitor/process_commands.h"
#include "system_monitor/snapshot.h"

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
    std::vector<process::ChildProcess> extra;
    for (int i = 0; i < 300; ++i) {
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
    measure("with 300 more processes");
    for (auto& child : extra)
        (void)child.send_signal(SIGKILL);
    return 0;
}
