/*
 * Builds one JSON picture of the machine from the shared monitor state and fresh readings. While
 * holding the state's lock it refreshes the CPU, memory, interface and disk records in place, then
 * formats them with the sensors, load and OS facts. Network rates are counter growth divided by
 * the time since the previous snapshot, so each successful call sets the baseline for the next.
 * Non-finite figures become null, and ill-formed text is repaired or, for the host name, given as
 * null.
 */
#include "system_monitor/snapshot.h"

#include "common/utf8.h"
#include "system_monitor/monitor_gate.h"

#include <cmath>
#include <limits>

namespace tovik::system_monitor {

using nlohmann::json;

// JSON has no way to write infinity or NaN, hence the null.
json widened(float value) {
    if (!std::isfinite(value))
        return nullptr;
    return static_cast<double>(value);
}

bool is_virtual_interface_name(std::string_view name) {
    if (name.starts_with("vEthernet"))
        return true;
    // Only ASCII letters are lowered, so the result does not depend on the locale.
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find("loopback") != std::string::npos;
}

std::uint64_t rate_per_second(std::uint64_t previous, std::uint64_t current, double seconds) {
    // Plain unsigned subtraction would wrap to a huge number after a counter reset; 500 followed
    // by 100 counts as 0 instead.
    const std::uint64_t delta = current >= previous ? current - previous : 0;
    const double rate = static_cast<double>(delta) / seconds;
    // Written as a negation so that NaN, for which each comparison is false, ends here too.
    if (!(rate >= 0))
        return 0;
    // The limit is 2 to the power 64. Converting a double of that size or more to 64 bits is
    // undefined, so the rate is capped; growth over a zero interval gives infinity and is capped
    // as well.
    if (rate >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rate);
}

json network_entry(const sysinfo::InterfaceCounters& counters, double seconds) {
    return json{
        {"name", decode_utf8_lossy(counters.name)},
        {"rx_per_s", rate_per_second(counters.previous_rx, counters.rx, seconds)},
        {"rx_total", counters.rx},
        {"tx_per_s", rate_per_second(counters.previous_tx, counters.tx, seconds)},
        {"tx_total", counters.tx},
        {"virtual", counters.virtual_device || is_virtual_interface_name(counters.name)},
    };
}

std::uint64_t overall_mhz(std::uint64_t global, const std::vector<std::uint64_t>& per_cpu) {
    if (global != 0)
        return global;
    if (per_cpu.empty())
        return 0;
    // The check for an empty list has to come first, as the size is the divisor below.
    std::uint64_t sum = 0;
    for (auto mhz : per_cpu)
        sum += mhz;
    return sum / per_cpu.size();
}

// The code appears only in the fallback text: Unknown with -1 gives "Unknown(-1)".
std::string disk_kind_text(sysinfo::DiskKind kind, int code) {
    switch (kind) {
    case sysinfo::DiskKind::Hdd:
        return "HDD";
    case sysinfo::DiskKind::Ssd:
        return "SSD";
    case sysinfo::DiskKind::Unknown:
        break;
    }
    return "Unknown(" + std::to_string(code) + ")";
}

namespace {

json nullable(const std::optional<std::string>& text) {
    return text ? json(decode_utf8_lossy(*text)) : json(nullptr);
}

json cpu_json(const sysinfo::CpuRecord& cpu, std::optional<std::uint64_t> physical) {
    json cores = json::array();
    // Collected beside the JSON so that overall_mhz can average them when the machine-wide figure
    // is 0.
    std::vector<std::uint64_t> frequencies;
    for (const auto& core : cpu.cores) {
        cores.push_back({{"mhz", core.mhz}, {"usage", widened(core.usage)}});
        frequencies.push_back(core.mhz);
    }
    // front() needs at least one core, so an empty list gives an empty brand.
    return json{
        {"brand", cpu.cores.empty() ? std::string() : decode_utf8_lossy(cpu.cores.front().brand)},
        {"cores", std::move(cores)},
        {"logical", cpu.cores.size()},
        {"mhz", overall_mhz(cpu.mhz, frequencies)},
        {"physical", physical ? json(*physical) : json(nullptr)},
        {"usage", widened(cpu.usage)},
    };
}

json disk_json(const sysinfo::DiskRecord& disk) {
    return json{
        {"free", disk.free},
        {"fs", decode_utf8_lossy(disk.fs)},
        {"kind", disk_kind_text(disk.kind, disk.kind_code)},
        {"mount", decode_utf8_lossy(disk.mount)},
        {"name", decode_utf8_lossy(disk.name)},
        {"removable", disk.removable},
        {"total", disk.total},
    };
}

json load_value(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

} // namespace

Result<json> take_snapshot(std::string_view panel_url, MonitorState& state) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    // A lock poisoned by an earlier exception gives "busy". The guard is held to the end, because
    // overlapping calls would move each other's baseline.
    TRY_ASSIGN(auto record, state.record.lock("busy"));
    const auto& roots = record->roots;
    sysinfo::refresh_cpu(roots, record->cpu);
    record->memory = sysinfo::read_memory(roots);

    const auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - record->last).count();
    // The floor keeps two quick calls from dividing by almost nothing: 5 bytes after 0.0001
    // seconds count as 5000 per second, not 50000.
    if (seconds < 0.001)
        seconds = 0.001;
    // Stored together with the counters refreshed next, so that time and byte counts cover the
    // same interval.
    record->last = now;

    sysinfo::refresh_interfaces(roots, record->interfaces);
    sysinfo::refresh_disk_space(record->disks);

    json disks = json::array();
    for (const auto& disk : record->disks)
        disks.push_back(disk_json(disk));
    json networks = json::array();
    for (const auto& counters : record->interfaces)
        networks.push_back(network_entry(counters, seconds));
    json temps = json::array();
    for (const auto& sensor : sysinfo::read_sensors(roots))
        temps.push_back({{"c", widened(sensor.celsius)},
                         {"critical", widened(sensor.critical)},
                         {"label", decode_utf8_lossy(sensor.label)}});
    // An unreadable load shows as three zeros, not as null.
    const auto load = sysinfo::read_load(roots).value_or(std::array<double, 3>{0, 0, 0});

    // Used memory is total minus available, held at 0 when available is the larger, since the
    // unsigned difference would wrap.
    const auto& memory = record->memory;
    const auto facts = sysinfo::read_os_facts(roots);
    // The process count is that of the list already held in the state; no step here refreshes it.
    return json{
        {"cpu", cpu_json(record->cpu, sysinfo::physical_cores(roots))},
        {"disks", std::move(disks)},
        {"load", {load_value(load[0]), load_value(load[1]), load_value(load[2])}},
        {"memory",
         {{"available", memory.available},
          {"swap_total", memory.swap_total},
          {"swap_used", memory.swap_used},
          {"total", memory.total},
          {"used", memory.total >= memory.available ? memory.total - memory.available : 0}}},
        {"networks", std::move(networks)},
        {"os",
         {{"arch", nullable(facts.arch)},
          {"boot", facts.boot},
          {"host",
           facts.host && is_well_formed_utf8(*facts.host) ? json(*facts.host) : json(nullptr)},
          {"kernel", nullable(facts.kernel)},
          {"long", nullable(facts.long_name)},
          {"name", decode_utf8_lossy(facts.name)},
          {"uptime", facts.uptime},
          {"version", decode_utf8_lossy(facts.version)}}},
        {"processes", record->processes.entries.size()},
        {"temps", std::move(temps)},
    };
}

} // namespace tovik::system_monitor
