// Runs one process command and prints its answer; the tests start it as another user to see
// what the commands do without the rights of root, or with an environment of their own for what
// GLib reads once per process (the current desktop, the user's language).
#include "system_monitor/process_commands.h"
#include "system_monitor/system_lists.h"
#include "system_monitor/testing/monitor_testing.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using namespace tovik::system_monitor;
    if (argc == 2 && std::string(argv[1]) == "startup") {
        auto answer = sysmon_startup(testing::monitor_panel);
        std::cout << (answer.ok() ? answer->dump() : answer.error().text()) << std::endl;
        return 0;
    }
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    const auto pid = static_cast<std::uint32_t>(std::stoul(argv[2]));
    tovik::Result<nlohmann::json> answer = nlohmann::json();
    if (mode == "kill") {
        MonitorState state;
        answer = sysmon_processes(testing::monitor_panel, state); // the list the page was shown
        if (answer.ok())
            answer =
                sysmon_kill(testing::monitor_panel, state, pid, std::string(argv[3]) == "tree");
    } else {
        answer = sysmon_priority(testing::monitor_panel, pid, argv[3]);
    }
    std::cout << (answer.ok() ? answer->dump() : answer.error().text()) << std::endl;
    return 0;
}
