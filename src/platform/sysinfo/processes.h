// The collector's process table, from /proc.
#pragma once

#include "platform/sysinfo/system_roots.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovik::sysinfo {

enum class ProcessState { Running, Sleeping, Idle, Stopped, Zombie, Dead, Other };

struct ProcessRecord {
    std::uint32_t pid = 0;
    std::optional<std::uint32_t> ppid; // none for the kernel's own roots (parent 0)
    std::string name;                  // the kernel's short name, at most 15 bytes
    std::vector<std::string> cmd;
    std::optional<std::string> exe;
    std::optional<std::uint32_t> uid;
    ProcessState state = ProcessState::Other;
    std::uint64_t mem = 0;         // resident bytes
    std::uint64_t vmem = 0;        // virtual bytes
    std::uint64_t start_ticks = 0; // since boot, what tells a process from a later one of its pid
    std::uint64_t start = 0;       // seconds since 1970
    std::uint64_t run = 0;         // seconds running
    float cpu = 0;                 // percent of one CPU since the previous refresh
    std::uint64_t read_total = 0;
    std::uint64_t written_total = 0;
    std::uint64_t read_delta = 0;
    std::uint64_t written_delta = 0;
    std::uint64_t cpu_ticks = 0;
    bool kernel_thread = false; // no program, no memory map, no I/O of its own
};

struct ProcessTable {
    std::map<std::uint32_t, ProcessRecord> entries;
    std::chrono::steady_clock::time_point refreshed{};
};

// Brings the table up to date: ended processes leave, new ones enter with their command line,
// owner and executable; every entry gets fresh CPU, memory and disk figures.
void refresh_processes(const SystemRoots& roots, ProcessTable& table);

// What /proc/<pid>/stat says now; nothing when the process is gone.
std::optional<ProcessRecord> read_process_stat(const SystemRoots& roots, std::uint32_t pid);

// The command line /proc/<pid>/cmdline shows now, one item per argument; empty when it is gone.
std::vector<std::string> read_command_line(const SystemRoots& roots, std::uint32_t pid);

// The state letter of /proc/<pid>/stat.
ProcessState state_from_letter(char letter);

// This program's own process id.
std::uint32_t own_pid();

// uid to user name for the accounts of this machine; the first entry of an id wins.
std::map<std::uint32_t, std::string> list_users();

} // namespace tovik::sysinfo
