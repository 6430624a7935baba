/*
 * Builds the record a MonitorState starts with by running the platform readers over one set of
 * roots.
 */
#include "system_monitor/monitor_state.h"

namespace tovik::system_monitor {

MonitorRecord collect_monitor_record(sysinfo::SystemRoots roots) {
    // The shown map stays empty here, so a kill ends nothing until a process list has been given.
    MonitorRecord record;
    record.roots = std::move(roots);
    for (int pass = 0; pass < 2; ++pass) {
        sysinfo::refresh_cpu(record.roots, record.cpu);
        record.memory = sysinfo::read_memory(record.roots);
        sysinfo::refresh_processes(record.roots, record.processes);
    }
    record.interfaces = sysinfo::list_interfaces(record.roots);
    record.disks = sysinfo::list_disks(record.roots);
    record.last = std::chrono::steady_clock::now();
    return record;
}

} // namespace tovik::system_monitor
