#include "system_monitor/process_commands.h"

#include "common/utf8.h"
#include "platform/sysinfo/process_control.h"
#include "system_monitor/monitor_gate.h"
#include "system_monitor/own_helpers.h"
#include "system_monitor/snapshot.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>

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

namespace {

// The process table as the last list or kill left it, refreshed without the record's lock: the
// snapshot takes that lock on the event loop and must not wait for a walk of /proc. The list and
// the kill run one at a time in call order (MonitorState::calls), so no refresh is lost between
// taking the table and putting it back.
struct Refreshed {
    sysinfo::SystemRoots roots;
    sysinfo::ProcessTable processes;
    std::map<std::uint32_t, std::uint64_t> shown;
    std::size_t cores = 0;
};

Result<Refreshed> refreshed_processes(MonitorState& state) {
    Refreshed refreshed;
    {
        TRY_ASSIGN(auto record, state.record.lock("busy"));
        refreshed.roots = record->roots;
        refreshed.processes = record->processes;
        refreshed.shown = record->shown;
        refreshed.cores = record->cpu.cores.size();
    }
    sysinfo::refresh_processes(refreshed.roots, refreshed.processes);
    return refreshed;
}

Result<void> put_back(MonitorState& state, const sysinfo::ProcessTable& processes,
                      std::map<std::uint32_t, std::uint64_t> shown) {
    TRY_ASSIGN(auto record, state.record.lock("busy"));
    record->processes = processes;
    record->shown = std::move(shown);
    return Ok{};
}

} // namespace

Result<json> sysmon_processes(std::string_view panel_url, MonitorState& state) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    TRY_ASSIGN(auto refreshed, refreshed_processes(state));
    const auto users = sysinfo::user_names(refreshed.processes);
    const float cpus = static_cast<float>(std::max<std::size_t>(1, refreshed.cores));
    json list = json::array();
    std::map<std::uint32_t, std::uint64_t> shown;
    for (const auto& [pid, process] : refreshed.processes.entries) {
        list.push_back(process_entry(process, users, cpus));
        shown.emplace(pid, process.start_ticks);
    }
    TRY_VOID(put_back(state, refreshed.processes, std::move(shown)));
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

namespace {

// How long the kill waits, all targets together, for the killed processes to end.
constexpr auto kill_wait = std::chrono::seconds(2);
// How long the tree is walked again for children that were being born meanwhile, and for its
// processes to take the stop: one held up in the kernel (a vfork, a disk wait) may not stop.
constexpr auto stop_wait = std::chrono::seconds(1);

struct Target {
    std::uint32_t pid;
    std::uint64_t start_ticks;
    bool stopped = false; // by us: resumed again unless it is killed
};

bool halted(sysinfo::ProcessState state) {
    using S = sysinfo::ProcessState;
    return state == S::Stopped || state == S::Zombie || state == S::Dead;
}

// The tree below `pid`, found again and again while every process found is stopped, until a walk
// finds nothing new and every process of it has stopped: a parent that keeps forking then has no
// child left that the kill does not know of. Each target is held by a pidfd only while it is
// signalled, one at a time, so a tree of thousands does not run out of descriptors.
std::vector<Target> stop_tree(const sysinfo::SystemRoots& roots, const sysinfo::ProcessTable& fresh,
                              std::uint32_t pid, std::uint32_t own,
                              const std::function<bool(std::uint32_t, std::uint64_t)>& skip) {
    std::vector<Target> targets{{pid, fresh.entries.at(pid).start_ticks}};
    std::map<std::uint32_t, std::uint64_t> known{{pid, targets[0].start_ticks}};
    const sysinfo::ProcessTable* table = &fresh;
    sysinfo::ProcessTable scan;
    const auto give_up = std::chrono::steady_clock::now() + stop_wait;
    for (int round = 0;; ++round) {
        // A pid already taken keeps its first start time: a later process that got the pid of
        // an ended target is not part of the tree, nor is what hangs below it.
        const auto found = kill_targets(*table, pid, true, own, [&](std::uint32_t child) {
            const auto& process = table->entries.at(child);
            if (process.kernel_thread)
                return true;
            if (auto at = known.find(child); at != known.end())
                return at->second != process.start_ticks;
            return skip(child, process.start_ticks);
        });
        bool grew = false;
        for (const auto child : found)
            if (known.emplace(child, table->entries.at(child).start_ticks).second) {
                targets.push_back({child, table->entries.at(child).start_ticks});
                grew = true;
            }
        bool all_halted = true;
        for (const auto& target : targets) {
            auto now = table->entries.find(target.pid);
            if (now != table->entries.end() && now->second.start_ticks == target.start_ticks &&
                !halted(now->second.state))
                all_halted = false;
        }
        // Past the time limit what was found last is ended with the rest, stopped or not.
        if (round > 0 && ((!grew && all_halted) || std::chrono::steady_clock::now() >= give_up))
            break;
        for (auto& target : targets) {
            if (target.stopped)
                continue;
            auto held = sysinfo::HeldProcess::open(roots, target.pid, target.start_ticks);
            if (held && !skip(target.pid, target.start_ticks) && held->send(SIGSTOP))
                target.stopped = true;
        }
        scan = sysinfo::read_stat_table(roots);
        table = &scan;
    }
    return targets;
}

} // namespace

Result<json> sysmon_kill(std::string_view panel_url, MonitorState& state, std::uint32_t pid,
                         bool tree) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    const std::uint32_t own = sysinfo::own_pid();
    // The stop, the kill and the waits for the targets to end (seconds, for a large tree) hold no
    // lock either.
    TRY_ASSIGN(auto fresh, refreshed_processes(state));
    TRY_VOID(put_back(state, fresh.processes, fresh.shown));
    const auto& roots = fresh.roots;
    const auto& entries = fresh.processes.entries;
    if (pid == own || pid < 5)
        return Error::message(std::string(cannot_end));
    if (auto self = entries.find(own); self != entries.end() && self->second.ppid == pid)
        return Error::message(std::string(cannot_end));
    // A kernel thread takes no signal: it would be reported ended and go on running.
    if (auto found = entries.find(pid); found != entries.end() && found->second.kernel_thread)
        return Error::message(std::string(cannot_end));
    // Judged on what the process is now, and only if it is still the one the table holds.
    const auto own_helper = [&](std::uint32_t target, std::uint64_t start_ticks) {
        auto held = sysinfo::HeldProcess::open(roots, target, start_ticks);
        return held && is_own_helper(roots, *held, own);
    };
    const auto requested = entries.find(pid);
    if (requested != entries.end() && own_helper(pid, requested->second.start_ticks))
        return Error::message(std::string(cannot_end));
    // The page asks for the process it was shown: a pid freed and taken by another process since
    // the list names someone else now.
    const auto shown = fresh.shown.find(pid);
    if (requested == entries.end() || shown == fresh.shown.end() ||
        shown->second != requested->second.start_ticks ||
        requested->second.state == sysinfo::ProcessState::Zombie)
        return json{{"asked", 1}, {"ended", 0}};

    std::vector<Target> targets = tree ? stop_tree(roots, fresh.processes, pid, own, own_helper)
                                       : std::vector<Target>{{pid, requested->second.start_ticks}};
    // Deepest first, the requested process last. A target counts once its pidfd shows it ended:
    // a signal that was sent is not yet a process that is gone.
    std::int64_t ended = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::vector<const Target*> resume;
    for (auto at = targets.rbegin(); at != targets.rend(); ++at) {
        auto held = sysinfo::HeldProcess::open(roots, at->pid, at->start_ticks);
        if (!held)
            continue;
        auto now = sysinfo::read_process_stat(roots, at->pid);
        if (!now || now->state == sysinfo::ProcessState::Zombie)
            continue; // ended already, not by this kill
        // Checked again on the held process: it may have started a helper program since the walk.
        if (is_own_helper(roots, *held, own) || !held->kill()) {
            if (at->stopped)
                resume.push_back(&*at);
            continue;
        }
        if (!deadline)
            deadline = std::chrono::steady_clock::now() + kill_wait;
        if (held->ended_by(*deadline))
            ++ended;
    }
    for (const Target* target : resume)
        if (auto held = sysinfo::HeldProcess::open(roots, target->pid, target->start_ticks))
            (void)held->send(SIGCONT);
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
