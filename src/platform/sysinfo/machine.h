// The machine-wide figures of the system-information collector: CPUs, memory, network counters,
// disks, temperature sensors, load and the operating system's facts, read from /proc and /sys.
#pragma once

#include "platform/sysinfo/system_roots.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::sysinfo {

inline constexpr float no_figure = std::numeric_limits<float>::quiet_NaN();

struct CpuTicks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

struct CpuCore {
    unsigned number = 0;     // the kernel's CPU number: "cpuN" in /proc/stat and sysfs
    float usage = no_figure; // percent since the previous reading; NaN before there is one
    std::uint64_t mhz = 0;
    std::string brand;
    CpuTicks ticks;
};

struct CpuRecord {
    std::vector<CpuCore> cores; // fixed when first read
    float usage = no_figure;
    std::uint64_t mhz = 0; // Linux has no machine-wide frequency: always 0
    CpuTicks ticks;
    bool read_once = false;
};

// Usage from the difference between this reading of /proc/stat and the previous one, and each
// CPU's current frequency. The first call also fixes the list of CPUs.
void refresh_cpu(const SystemRoots& roots, CpuRecord& cpu);

// Percent busy between two readings; NaN when no time passed.
float usage_between(const CpuTicks& before, const CpuTicks& after);

// Distinct (package, core) pairs of the CPU topology; nothing when it cannot be read.
std::optional<std::uint64_t> physical_cores(const SystemRoots& roots);

struct MemoryFigures {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t swap_total = 0;
    std::uint64_t swap_used = 0;
};

MemoryFigures read_memory(const SystemRoots& roots);
MemoryFigures parse_meminfo(std::string_view text);

struct InterfaceCounters {
    std::string name;
    bool virtual_device = false; // it lies under /sys/devices/virtual/net
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
    std::uint64_t previous_rx = 0;
    std::uint64_t previous_tx = 0;
};

// The interfaces of /proc/net/dev with their counters, previous readings equal to current ones.
std::vector<InterfaceCounters> list_interfaces(const SystemRoots& roots);
// Reads the counters again: a listed interface that is read shifts current to previous; one that
// cannot be read keeps both.
void refresh_interfaces(const SystemRoots& roots, std::vector<InterfaceCounters>& interfaces);

enum class DiskKind { Hdd, Ssd, Unknown };

struct DiskRecord {
    std::string name; // the block device's name
    std::string mount;
    std::string fs;
    DiskKind kind = DiskKind::Unknown;
    int kind_code = -1; // the figure shown for a kind that cannot be told
    bool removable = false;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};

// Mounted block devices (first mount of each), with sizes and free space.
std::vector<DiskRecord> list_disks(const SystemRoots& roots);
// Free space of every disk whose size is not 0; one that cannot be read keeps its figure.
void refresh_disk_space(std::vector<DiskRecord>& disks);

struct Sensor {
    std::string label;
    float celsius = no_figure;
    float critical = no_figure;
};

// Thermal zones and hwmon temperature inputs, read anew.
std::vector<Sensor> read_sensors(const SystemRoots& roots);

std::optional<std::array<double, 3>> read_load(const SystemRoots& roots);

struct OsFacts {
    std::optional<std::string> arch;
    std::uint64_t boot = 0;
    std::optional<std::string> host;
    std::optional<std::string> kernel;
    std::optional<std::string> long_name;
    std::string name;
    std::uint64_t uptime = 0;
    std::string version;
};

OsFacts read_os_facts(const SystemRoots& roots);
std::map<std::string, std::string> parse_os_release(std::string_view text);
// The architecture words the page knows, from the kernel's machine name; nothing for others.
std::optional<std::string> arch_word(std::string_view machine);

// Seconds since the epoch when the system started (the btime line of /proc/stat).
std::optional<std::uint64_t> boot_time(const SystemRoots& roots);

} // namespace tovik::sysinfo
