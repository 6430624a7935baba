#include "system_monitor/process_commands.h"

#include "common/utf8.h"
#include "platform/sysinfo/process_control.h"
#include "system_monitor/monitor_gate.h"
#include "system_monitor/own_helpers.h"
#include "system_monitor/snapshot.h"

#include <algorithm>
#include <filesystem>

namespace tovik::system_monitor {

using nlohmann::json;

namespace {

constexpr std::string_view cannot_end = "this process cannot be ended";
constexpr std::string_view more_rights = "could not change the priority (more rights needed)";

std::string_view status_word(sysinfo::ProcessState state) {
    using S = sysinfo::ProcessState;
    switch (state) {
    case S::Idle:
    case S::Sleeping:
        return "sleeping";
    case S::Running:
        return "running";
    case S::Stopped:
        return "stopped";
    case S::Zombie:
        return "zombie";
    case S::Dead:
        return "dead";
    case S::Other:
        break;
    }
    return "other";
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) {
        if (!text.empty() || &arg != &args.front())
            text += ' ';
        text += arg;
    }
    return text;
}

} // namespace

std::string display_name(const std::string& name, const std::optional<std::string>& exe) {
    if (name.size() < 15 || !exe)
        return name;
    const std::string file = decode_utf8_lossy(std::filesystem::path(*exe).filename().string());
    if (file.size() >= name.size() && file.starts_with(name))
        return file;
    return name;
}

json process_entry(const sysinfo::ProcessRecord& process,
                   const std::map<std::uint32_t, std::string>& users, float cpus) {
    json user = nullptr;
    if (process.uid)
        if (auto found = users.find(*process.uid); found != users.end())
            user = decode_utf8_lossy(found->second);
    return json{
        {"cmd", decode_utf8_lossy(joined(process.cmd))},
        {"cpu", widened(process.cpu / cpus)},
        {"exe", process.exe ? json(decode_utf8_lossy(*process.exe)) : json(nullptr)},
        {"mem", process.mem},
        {"name", decode_utf8_lossy(display_name(process.name, process.exe))},
        {"pid", process.pid},
        {"ppid", process.ppid ? json(*process.ppid) : json(nullptr)},
        {"read", process.read_delta},
        {"run", process.run},
        {"start", process.start},
        {"status", status_word(process.state)},
        {"user", std::move(user)},
        {"vmem", process.vmem},
        {"written", process.written_delta},
    };
}

Result<json> sysmon_processes(std::string_view panel_url, MonitorState& state) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    TRY_ASSIGN(auto record, state.record.lock("busy"));
    sysinfo::refresh_processes(record->roots, record->processes);
    const auto users = sysinfo::list_users();
    const float cpus = static_cast<float>(std::max<std::size_t>(1, record->cpu.cores.size()));
    json list = json::array();
    for (const auto& [pid, process] : record->processes.entries)
        list.push_back(process_entry(process, users, cpus));
    return json{{"processes", std::move(list)}, {"self", sysinfo::own_pid()}};
}

std::vector<std::uint32_t> kill_targets(const sysinfo::ProcessTable& table, std::uint32_t pid,
                                        bool tree, std::uint32_t own,
                                        const std::function<bool(std::uint32_t)>& skip) {
    std::vector<std::uint32_t> targets{pid};
    if (!tree)
        return targets;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (const auto& [child, process] : table.entries) {
            if (process.ppid != targets[i] || child == own || (skip && skip(child)))
                continue;
            if (std::find(targets.begin(), targets.end(), child) == targets.end())
                targets.push_back(child);
        }
    }
    return targets;
}

Result<json> sysmon_kill(std::string_view panel_url, MonitorState& state, std::uint32_t pid,
                         bool tree) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    const std::uint32_t own = sysinfo::own_pid();
    TRY_ASSIGN(auto record, state.record.lock("busy"));
    sysinfo::refresh_processes(record->roots, record->processes);
    const auto& entries = record->processes.entries;
    if (pid == own || pid < 5)
        return Error::message(std::string(cannot_end));
    if (auto self = entries.find(own); self != entries.end() && self->second.ppid == pid)
        return Error::message(std::string(cannot_end));
    // Judged on what the process is now, and only if it is still the one the table holds.
    const auto own_helper = [&](std::uint32_t target) {
        auto found = entries.find(target);
        if (found == entries.end())
            return false;
        auto held = sysinfo::HeldProcess::open(record->roots, target, found->second.start_ticks);
        return held && is_own_helper(record->roots, *held, own);
    };
    if (own_helper(pid))
        return Error::message(std::string(cannot_end));

    const auto targets = kill_targets(record->processes, pid, tree, own, own_helper);
    // Each target is held by a pidfd opened against the start time the table recorded, so a pid
    // that was freed and reused since the refresh is never signalled. One is held at a time: a
    // tree of thousands (a fork bomb) must not run out of descriptors and be left half alive.
    std::int64_t ended = 0;
    for (auto at = targets.rbegin(); at != targets.rend(); ++at) {
        auto found = entries.find(*at);
        if (found == entries.end())
            continue;
        auto held = sysinfo::HeldProcess::open(record->roots, *at, found->second.start_ticks);
        // Checked again on the held process: it may have started a helper program since the walk.
        if (held && !is_own_helper(record->roots, *held, own) && held->kill())
            ++ended;
    }
    return json{{"asked", targets.size()}, {"ended", ended}};
}

PriorityLevel priority_level(std::string_view level) {
    struct Row {
        std::string_view level;
        PriorityLevel priority;
    };
    static constexpr Row rows[] = {
        {"low", {"Idle", 19}},   {"below", {"BelowNormal", 10}}, {"above", {"AboveNormal", -5}},
        {"high", {"High", -10}}, {"efficiency", {"Idle", 19}},
    };
    for (const auto& row : rows)
        if (row.level == level)
            return row.priority;
    return {"Normal", 0};
}

Result<json> sysmon_priority(std::string_view panel_url, std::uint32_t pid,
                             std::string_view level) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    if (pid == sysinfo::own_pid() || pid < 5)
        return Error::message("not allowed");
    const PriorityLevel priority = priority_level(level);
    const sysinfo::SystemRoots roots;
    auto process = sysinfo::HeldProcess::open_current(roots, pid);
    if (!process || is_own_helper(roots, *process, sysinfo::own_pid()))
        return Error::message(std::string(more_rights));
    if (!sysinfo::set_nice_of_all_threads(roots, *process, priority.nice))
        return Error::message(std::string(more_rights));
    // There is no pidfd form of setpriority: if the process ended while its threads were set,
    // a reused id may have been touched, and the change did not reach the process asked for.
    if (!process->still_listed(roots))
        return Error::message(std::string(more_rights));
    return json(nullptr);
}

} // namespace tovik::system_monitor
