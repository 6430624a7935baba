// The system monitor's managed state, registered only in the system-monitor edition. The
// collector itself belongs to that edition's build; here the type is what the commands that take
// the state are looked up by.
#pragma once

#include <chrono>
#include <mutex>

namespace tovik::system_monitor {

struct MonitorState {
    std::mutex lock;
    std::chrono::steady_clock::time_point previous_snapshot = std::chrono::steady_clock::now();
};

} // namespace tovik::system_monitor
