// The system monitor's managed state, registered only in the system-monitor edition: the
// collector's figures kept between calls, behind one lock. The snapshot holds it for its whole
// body; the process list and the kill only to take the process table and to put it back.
#pragma once

#include "common/poison_lock.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/processes.h"

#include <chrono>
#include <map>
#include <vector>

namespace tovik::system_monitor {

struct MonitorRecord {
    sysinfo::SystemRoots roots;
    sysinfo::CpuRecord cpu;
    sysinfo::MemoryFigures memory;
    sysinfo::ProcessTable processes;
    // pid to start time of the list the page was last given: a kill names a process of it.
    std::map<std::uint32_t, std::uint64_t> shown;
    std::vector<sysinfo::InterfaceCounters> interfaces; // fixed at creation
    std::vector<sysinfo::DiskRecord> disks;             // fixed at creation
    std::chrono::steady_clock::time_point last;         // end of the previous snapshot
};

// Reads everything twice (so the first figures already cover an interval), then the interface
// and disk lists, and starts the snapshot clock.
MonitorRecord collect_monitor_record(sysinfo::SystemRoots roots);

struct MonitorState {
    MonitorState() : record(collect_monitor_record({})) {}
    explicit MonitorState(sysinfo::SystemRoots roots)
        : record(collect_monitor_record(std::move(roots))) {}
    PoisonLock<MonitorRecord> record;
};

} // namespace tovik::system_monitor
