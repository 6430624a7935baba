// The system snapshot: CPU, memory, disks, network rates, temperatures, load and OS facts.
#pragma once

#include "common/result.h"
#include "platform/sysinfo/machine.h"
#include "system_monitor/monitor_state.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tovik::system_monitor {

Result<nlohmann::json> take_snapshot(std::string_view panel_url, MonitorState& state);

// One interface's entry; `seconds` is the interval since the previous snapshot.
nlohmann::json network_entry(const sysinfo::InterfaceCounters& counters, double seconds);

// "vEthernet…" (as written) or a name holding "loopback" in any case.
bool is_virtual_interface_name(std::string_view name);

// Bytes per second, truncated; 0 for a counter that went back or a rate that is not a number.
std::uint64_t rate_per_second(std::uint64_t previous, std::uint64_t current, double seconds);

// A single-precision figure widened to double, or null when it is not finite.
nlohmann::json widened(float value);

// The machine-wide frequency, or the integer mean of the CPUs' when that is 0.
std::uint64_t overall_mhz(std::uint64_t global, const std::vector<std::uint64_t>& per_cpu);

std::string disk_kind_text(sysinfo::DiskKind kind, int code);

} // namespace tovik::system_monitor
