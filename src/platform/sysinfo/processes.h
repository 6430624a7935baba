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
    // Where the program's code lies in its address space: an exec maps a new program, almost
    // always elsewhere, so a change tells that the command line and executable are new.
    std::uint64_t code_start = 0;
    std::uint64_t code_end = 0;
    bool kernel_thread = false; // no program, no memory map, no I/O of its own
};

struct ProcessTable {
    std::map<std::uint32_t, ProcessRecord> entries;
    std::chrono::steady_clock::time_point refreshed{};
};

// Brings the table up to date: ended processes leave, new ones enter with their command line,
// owner and executable; every entry gets fresh CPU, memory and disk figures.
void refresh_processes(const SystemRoots& roots, ProcessTable& table);

// Every process as /proc/<pid>/stat shows it now: who is whose parent, without the figures a
// refresh reads beside.
ProcessTable read_stat_table(const SystemRoots& roots);

// What /proc/<pid>/stat says now; nothing when the process is gone. Its resident figure is
// left 0: the one stat gives is the kernel's per-CPU approximation, not what ps shows.
std::optional<ProcessRecord> read_process_stat(const SystemRoots& roots, std::uint32_t pid);

// The command line /proc/<pid>/cmdline shows now, one item per argument; empty when it is gone.
std::vector<std::string> read_command_line(const SystemRoots& roots, std::uint32_t pid);

// The state letter of /proc/<pid>/stat.
ProcessState state_from_letter(char letter);

// This program's own process id.
std::uint32_t own_pid();

// Resident bytes as /proc/<pid>/statm gives them, the figure ps and top show.
std::optional<std::uint64_t> read_resident(const SystemRoots& roots, std::uint32_t pid);

// What readlink gives for /proc/<pid>/exe, without the mark the kernel adds to a program whose
// file was deleted.
std::optional<std::string> executable_path(const std::string& link_text);

// The names of the owners of the listed processes, each asked of the system once (directory
// users included, which a walk over the accounts may not show).
std::map<std::uint32_t, std::string> user_names(const ProcessTable& table);

} // namespace tovik::sysinfo
