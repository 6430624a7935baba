// The process list, ending processes and their priority.
#pragma once

#include "common/result.h"
#include "platform/sysinfo/processes.h"
#include "system_monitor/monitor_state.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string_view>

namespace tovik::system_monitor {

Result<nlohmann::json> sysmon_processes(std::string_view panel_url, MonitorState& state);
Result<nlohmann::json> sysmon_kill(std::string_view panel_url, MonitorState& state,
                                   std::uint32_t pid, bool tree);
Result<nlohmann::json> sysmon_priority(std::string_view panel_url, std::uint32_t pid,
                                       std::string_view level);

nlohmann::json process_entry(const sysinfo::ProcessRecord& process,
                             const std::map<std::uint32_t, std::string>& users, float cpus);

// The kernel keeps 15 bytes of a name: a cut name is shown as the executable's file name it
// begins.
std::string display_name(const std::string& name, const std::optional<std::string>& exe);

struct PriorityLevel {
    std::string_view priority_class;
    int nice;
};

// The page's level word to the priority class and the nice value that stands for it here.
PriorityLevel priority_level(std::string_view level);

// The processes a kill ends, the requested one first and the deepest descendants last. A
// descendant that `skip` names is left out, and so is all below it.
std::vector<std::uint32_t> kill_targets(const sysinfo::ProcessTable& table, std::uint32_t pid,
                                        bool tree, std::uint32_t own,
                                        const std::function<bool(std::uint32_t)>& skip = {});

} // namespace tovik::system_monitor
