/*
 * Turns the tick counters of /proc/stat, the text of /proc/cpuinfo and the CPU folders of sysfs
 * into usage, clock and brand figures. The counters only ever add up, so usage comes from the
 * difference between two readings. refresh_cpu keeps the earlier reading in the CpuRecord: its
 * first call lists the CPUs and stores their ticks, and later calls compute usage and then store
 * the new ticks. physical_cores works apart from that record and reads everything afresh.
 */
#include "platform/sysinfo/bounded_read.h"
#include "platform/sysinfo/machine.h"
#include "platform/sysinfo/text_fields.h"

#include <cmath>
#include <set>
#include <utility>

namespace tovik::sysinfo {

namespace {

// cpuinfo grows with the number of CPUs; a few KiB each is plenty.
constexpr std::size_t cpuinfo_limit = 4 * 1024 * 1024;

// Field 0 is the CPU's name, so counter i sits in field i + 1. Missing columns at the end count as
// 0, but a column that is not a number rejects the line.
std::optional<CpuTicks> parse_ticks(const std::vector<std::string_view>& fields) {
    // user nice system idle iowait irq softirq steal; guest time is already inside user.
    std::uint64_t value[8] = {};
    for (std::size_t i = 0; i < 8; ++i) {
        if (i + 1 >= fields.size())
            break;
        auto number = parse_u64(fields[i + 1]);
        if (!number)
            return std::nullopt;
        value[i] = *number;
    }
    CpuTicks ticks;
    // Idle and iowait go into the total alone. "cpu 100 0 50 800 50 0 0 0" gives busy 150 and
    // total 1000.
    ticks.busy = value[0] + value[1] + value[2] + value[5] + value[6] + value[7];
    ticks.total = ticks.busy + value[3] + value[4];
    return ticks;
}

struct StatCpus {
    // The summed line "cpu"; empty when the file could not be read or the line did not parse.
    std::optional<CpuTicks> all;
    std::vector<std::pair<unsigned, CpuTicks>> each; // CPU number, ticks
};

StatCpus read_stat(const SystemRoots& roots) {
    StatCpus result;
    auto text = read_bounded(roots.proc + "/stat", 1024 * 1024);
    if (!text)
        return result;
    for_each_line(*text, [&](std::string_view line) {
        if (!line.starts_with("cpu"))
            return;
        auto fields = split_blanks(line);
        if (fields.empty())
            return;
        auto ticks = parse_ticks(fields);
        if (!ticks)
            return;
        // "cpu" is the sum over all CPUs, while "cpu3" is CPU 3; a name with anything else after
        // "cpu" is skipped.
        if (fields[0] == "cpu") {
            result.all = ticks;
        } else if (auto number = parse_u64(fields[0].substr(3))) {
            result.each.emplace_back(static_cast<unsigned>(*number), *ticks);
        }
    });
    return result;
}

struct CpuInfoEntry {
    std::string brand;
    double mhz = 0;
};

std::map<unsigned, CpuInfoEntry> read_cpuinfo(const SystemRoots& roots) {
    std::map<unsigned, CpuInfoEntry> entries;
    auto text = read_bounded(roots.proc + "/cpuinfo", cpuinfo_limit);
    if (!text)
        return entries;
    // A "processor" line names the CPU that the lines after it describe, up to the next such line.
    // Lines before the first one belong to no CPU and are ignored.
    std::optional<unsigned> current;
    for_each_line(*text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const auto key = trim_blanks(line.substr(0, colon));
        const auto value = trim_blanks(line.substr(colon + 1));
        if (key == "processor") {
            if (auto number = parse_u64(value))
                current = static_cast<unsigned>(*number);
        } else if (current && key == "model name") {
            entries[*current].brand = std::string(value);
        } else if (current && key == "cpu MHz") {
            // An unreadable clock becomes 0, which core_mhz takes as unknown.
            entries[*current].mhz = parse_double(value).value_or(0);
        }
    });
    return entries;
}

// Prefers the current frequency from sysfs, given in kHz: 3400000 becomes 3400. Failing that it
// takes the cpuinfo figure without its fraction, and 0 when neither is there.
std::uint64_t core_mhz(const SystemRoots& roots, unsigned cpu, const CpuInfoEntry* info) {
    const std::string base = roots.sys + "/devices/system/cpu/cpu" + std::to_string(cpu);
    if (auto khz = read_number(base + "/cpufreq/scaling_cur_freq"))
        return *khz / 1000;
    if (info != nullptr && info->mhz > 0)
        return static_cast<std::uint64_t>(info->mhz);
    return 0;
}

} // namespace

// Share of busy ticks between two readings, in percent. From busy 150 of 1000 to busy 200 of 1200,
// it is 50 * 100 / 200 = 25.
float usage_between(const CpuTicks& before, const CpuTicks& after) {
    // Besides avoiding a division by zero, this keeps the unsigned subtraction below from wrapping
    // when the counters have gone back.
    if (after.total <= before.total)
        return no_figure;
    // The busy sum can shrink while the total grows; that counts as no use, not as a huge wrapped
    // number.
    const double busy = after.busy >= before.busy ? double(after.busy - before.busy) : 0.0;
    const double total = double(after.total - before.total);
    return static_cast<float>(std::min(100.0, busy * 100.0 / total));
}

void refresh_cpu(const SystemRoots& roots, CpuRecord& cpu) {
    const StatCpus stat = read_stat(roots);
    const auto info = read_cpuinfo(roots);
    // A CPU taken offline drops out of /proc/stat and shifts the ones after it, so each listed
    // CPU is found by its number, never by its place in the reading.
    auto reading_of = [&](unsigned number) -> const CpuTicks* {
        for (const auto& [each, ticks] : stat.each)
            if (each == number)
                return &ticks;
        return nullptr;
    };
    // The list of cores is fixed by the first call. A CPU that first shows up later is not added,
    // and one that goes offline keeps its place.
    if (!cpu.read_once) {
        for (const auto& [number, ticks] : stat.each) {
            CpuCore core;
            core.number = number;
            core.ticks = ticks;
            cpu.cores.push_back(core);
        }
        if (stat.all)
            cpu.ticks = *stat.all;
        cpu.read_once = true;
    } else {
        if (stat.all) {
            cpu.usage = usage_between(cpu.ticks, *stat.all);
            cpu.ticks = *stat.all;
        }
        for (auto& core : cpu.cores) {
            const CpuTicks* ticks = reading_of(core.number);
            if (ticks == nullptr) {
                // The stored ticks stay as they are, so once the CPU is back its first figure is
                // measured against the last reading from before it left.
                core.usage = no_figure; // offline: it has no use to show
                continue;
            }
            core.usage = usage_between(core.ticks, *ticks);
            core.ticks = *ticks;
        }
    }
    for (auto& core : cpu.cores) {
        // An offline CPU keeps the brand and clock it had last.
        if (reading_of(core.number) == nullptr)
            continue;
        const auto found = info.find(core.number);
        const CpuInfoEntry* entry = found == info.end() ? nullptr : &found->second;
        if (entry != nullptr)
            core.brand = entry->brand;
        core.mhz = core_mhz(roots, core.number, entry);
    }
}

// Counts distinct pairs of package and core id among the CPUs in /proc/stat. Two hardware threads
// of one core share both ids and count once; the package is part of the pair because core ids may
// repeat from one package to the next.
std::optional<std::uint64_t> physical_cores(const SystemRoots& roots) {
    const StatCpus stat = read_stat(roots);
    std::set<std::pair<std::uint64_t, std::uint64_t>> cores;
    for (const auto& [number, ticks] : stat.each) {
        (void)ticks;
        const std::string base =
            roots.sys + "/devices/system/cpu/cpu" + std::to_string(number) + "/topology/";
        auto core = read_number(base + "core_id");
        auto package = read_number(base + "physical_package_id");
        // One CPU without its ids makes the whole count unknown, since leaving it out could give a
        // number that is too low.
        if (!core || !package)
            return std::nullopt;
        cores.emplace(*package, *core);
    }
    if (cores.empty())
        return std::nullopt;
    return cores.size();
}

} // namespace tovik::sysinfo
