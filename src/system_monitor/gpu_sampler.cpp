/*
 * Gathers GPU figures on a detached thread and hands out copies of the latest sample. A cycle
 * turns nvidia-smi's adapter query into entries, adds process use from pmon if there were
 * adapters, converts the kernel's DRM counters to percentages and merges the two views by PCI slot
 * before storing the sample. Thread and GpuSampler share their state through a shared_ptr, so
 * neither depends on the other's lifetime. DRM percentages are differences between two cycles, so
 * the first cycle only sets a baseline. The command passes its gate before it asks the
 * process-wide sampler, whose first call starts the thread.
 */
#include "system_monitor/gpu_sampler.h"

#include "common/utf8.h"
#include "platform/sysinfo/text_fields.h"
#include "system_monitor/monitor_gate.h"
#include "system_monitor/program_runner.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

namespace tovik::system_monitor {

using nlohmann::json;

// Prints one JSON object: `e` holds the engine rows, `m` the adapter memory rows and `v` the video
// controllers. The @() around each query keeps the result an array even when it finds one row or
// none.
const std::string_view gpu_counters_script =
    "$ErrorActionPreference='SilentlyContinue';"
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8;"
    "$e=@(Get-CimInstance Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine | "
    "Select-Object Name,UtilizationPercentage);"
    "$m=@(Get-CimInstance Win32_PerfFormattedData_GPUPerformanceCounters_GPUAdapterMemory | "
    "Select-Object Name,DedicatedUsage,SharedUsage);"
    "$v=@(Get-CimInstance Win32_VideoController | "
    "Select-Object Name,DriverVersion,@{n='DriverDate';"
    "e={if($_.DriverDate){$_.DriverDate.ToString('yyyy-MM-dd')}}},AdapterRAM,PNPDeviceID);"
    "[pscustomobject]@{e=$e;m=$m;v=$v} | ConvertTo-Json -Depth 4 -Compress";

namespace {

// Never destroyed: the sampler thread is detached and may still run them while the process exits.
const std::vector<std::string>& query_args = *new std::vector<std::string>{
    "--query-gpu=index,name,utilization.gpu,memory.used,memory.total,temperature.gpu,"
    "driver_version,pci.bus_id,utilization.encoder,utilization.decoder",
    "--format=csv,noheader,nounits"};
// One round ("-c 1"), so that pmon exits by itself; without a count it keeps printing and the
// capture would not end.
const std::vector<std::string>& pmon_args =
    *new std::vector<std::string>{"pmon", "-c", "1", "-s", "u"};

// JSON has no NaN or infinity. Storing null here also makes is_number() false for such a figure,
// which the later readers of these values test for.
json number(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// The views own nothing: the buffer behind `text` has to outlive the returned list.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    sysinfo::for_each_line(text, [&](std::string_view line) {
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
    });
    return lines;
}

// The casts matter for bytes from 0x80 up, as in UTF-8 names: isspace is undefined for a negative
// char.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A value above UINT32_MAX gives nothing instead of wrapping: 4294967297 would otherwise become
// pid 1.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    auto value = sysinfo::parse_u64(text);
    if (!value || *value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

} // namespace

std::optional<double> parse_f64(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // A second sign is refused here, because "++5" has become "+5" by now and would reach the
    // parser looking like an ordinary number.
    if (text.starts_with('+') || text.starts_with("-+"))
        return std::nullopt;
    return sysinfo::parse_double(text);
}

// The piece indexes follow the field order in query_args, so the two must change together. An
// unreadable number counts as 0, except the temperature, which becomes null because 0 would pass
// for a real reading.
json parse_nvidia_query(std::string_view output) {
    json gpus = json::array();
    for (const auto line : lines_of(output)) {
        std::vector<std::string> pieces;
        std::string_view rest = line;
        for (;;) {
            const auto comma = rest.find(',');
            pieces.emplace_back(trimmed(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        // Eight pieces reach up to the bus id; the encoder and decoder figures after it may be
        // absent and then read as 0. An empty line yields a single empty piece and is dropped here
        // too.
        if (pieces.size() < 8)
            continue;
        const double util = parse_f64(pieces[2]).value_or(0);
        auto optional_piece = [&](std::size_t index) {
            return pieces.size() > index ? parse_f64(pieces[index]).value_or(0) : 0.0;
        };
        const auto temp = parse_f64(pieces[5]);
        // With nounits the memory figures are plain MiB counts, stored as bytes: 1024 becomes
        // 1073741824.
        gpus.push_back({
            {"ded_total", number(parse_f64(pieces[4]).value_or(0) * 1048576.0)},
            {"ded_used", number(parse_f64(pieces[3]).value_or(0) * 1048576.0)},
            {"driver", decode_utf8_lossy(pieces[6])},
            {"engines",
             {{"3D", number(util)},
              {"VideoDecode", number(optional_piece(9))},
              {"VideoEncode", number(optional_piece(8))}}},
            {"id", "nv" + decode_utf8_lossy(pieces[0])},
            {"location", decode_utf8_lossy(pieces[7])},
            {"name", decode_utf8_lossy(pieces[1])},
            {"temp", temp ? number(*temp) : json(nullptr)},
            {"util", number(util)},
            {"vendor", "nvidia"},
        });
    }
    return gpus;
}

// Columns used are the pid (second) and the SM use (fourth). A process on two cards has two lines,
// and the larger figure wins: 5 and then 12 leave 12. A "-" in either column drops the line.
void apply_nvidia_pmon(std::string_view output, json& procs) {
    for (const auto line : lines_of(output)) {
        if (line.starts_with('#'))
            continue;
        const auto pieces = sysinfo::split_blanks(line);
        if (pieces.size() < 4)
            continue;
        const auto pid = parse_u32(pieces[1]);
        const auto sm = parse_f64(pieces[3]);
        if (!pid || !sm)
            continue;
        const std::string key = std::to_string(*pid);
        const double stored =
            procs.contains(key) && procs[key].is_number() ? procs[key].get<double>() : 0.0;
        // A NaN is passed over before the store, so it does not create an entry of 0 for a process
        // that had none.
        if (!std::isnan(*sm))
            procs[key] = number(std::max(stored, *sm));
    }
}

// Lower-cases the slot and strips the domain's leading zeros, so "0000:0A:00.0" and "0a:00.0" both
// become "0:0a:00.0".
std::string normalised_pci_slot(std::string_view slot) {
    std::string text(trimmed(slot));
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto colon = text.find(':');
    // A slot with bus, device and function has a domain in front when it has two colons.
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        std::string domain = text.substr(0, colon);
        // For a domain of zeros only, find_first_not_of returns npos; the min turns that into the
        // whole length, and the emptied domain is written as "0" below.
        domain.erase(0, std::min(domain.find_first_not_of('0'), domain.size()));
        return (domain.empty() ? "0" : domain) + text.substr(colon);
    }
    return "0:" + text;
}

// Compares each engine counter with the one stored by the previous call, so calls have to come in
// time order from one caller. With 500000000 ns more after one second, an engine of capacity 1
// reads 50 %.
DrmUsage::Figures DrmUsage::update(const std::vector<sysinfo::DrmClient>& clients,
                                   std::chrono::steady_clock::time_point now) {
    Figures figures;
    // Built anew on each call: a client that has gone leaves no old counter behind, and one that
    // returns later starts from a fresh baseline.
    std::map<Key, Reading> current;
    const double elapsed_ns =
        previous_time_ ? std::chrono::duration<double, std::nano>(now - *previous_time_).count()
                       : 0.0;
    // Sums by engine name over the process's clients; the engines are weighed against each other
    // only after the loop.
    std::map<std::uint32_t, std::map<std::string, double>> per_process;
    // A client opened before a fork is held by every process that inherited it, and each of
    // them shows the same engine time: the card counts it once.
    std::set<std::tuple<std::string, std::string, std::string>> counted;
    for (const auto& client : clients) {
        const std::string slot = normalised_pci_slot(client.pdev);
        std::map<std::string, Reading> readings;
        for (const auto& [engine, ns] : client.engine_ns)
            readings[engine] = Reading{ns, std::nullopt};
        // Cycles replace the nanoseconds already noted for the same engine, but only with a total
        // beside them, as the share is taken of that total.
        for (const auto& [engine, cycles] : client.engine_cycles)
            if (auto total = client.engine_total_cycles.find(engine);
                total != client.engine_total_cycles.end())
                readings[engine] = Reading{cycles, total->second};
        for (const auto& [engine, reading] : readings) {
            Key key{client.pid, slot, client.client_id, engine};
            current[key] = reading;
            auto before = previous_.find(key);
            // A new client has no interval yet, a counter that fell would wrap in the unsigned
            // subtraction, and nanoseconds cannot be compared with cycles. The reading is already
            // in `current`, so it still serves as the next baseline.
            if (before == previous_.end() || reading.busy < before->second.busy ||
                reading.total_cycles.has_value() != before->second.total_cycles.has_value())
                continue;
            double span = elapsed_ns;
            if (reading.total_cycles) {
                if (*reading.total_cycles < *before->second.total_cycles)
                    continue;
                span = double(*reading.total_cycles - *before->second.total_cycles);
            }
            if (span <= 0)
                continue;
            // Two video engines offer two seconds of work per second: 1000000000 ns busy in one
            // second gives 50 %, not 100 %.
            const auto capacity = client.engine_capacity.find(engine);
            if (capacity != client.engine_capacity.end())
                span *= double(capacity->second);
            const double percent = double(reading.busy - before->second.busy) / span * 100.0;
            per_process[client.pid][engine] += percent;
            // Tested after the process sum, so each holder keeps its own figure, and after the
            // baseline checks, so a newly forked holder without a baseline does not use up the
            // client's one count.
            if (!counted.emplace(slot, client.client_id, engine).second)
                continue;
            auto& card = figures.card_engines[slot][engine];
            card = std::min(100.0, card + percent);
        }
    }
    // A process shows its busiest engine, not the sum: gfx at 50 and video at 20 give 50.
    for (const auto& [pid, engines] : per_process) {
        double highest = 0;
        for (const auto& [engine, percent] : engines)
            if (!std::isnan(percent))
                highest = std::max(highest, percent);
        figures.process_percent[pid] = std::min(100.0, highest);
    }
    // Replaced only after the loop has read the old values; counters and time move together so
    // that the next span matches its readings.
    previous_ = std::move(current);
    previous_time_ = now;
    return figures;
}

// Edits `gpus` and `procs` in place. A DRM figure overwrites pmon's even when it is lower, while
// processes without one keep what they had.
void merge_drm_gpus(json& gpus, json& procs, std::uint64_t total_memory,
                    const std::vector<sysinfo::DrmCard>& cards, const DrmUsage::Figures& usage) {
    for (const auto& [pid, percent] : usage.process_percent)
        procs[std::to_string(pid)] = number(percent);
    const double shared_total = static_cast<double>(total_memory) * 0.5;
    for (const auto& card : cards) {
        // An empty slot stays empty, since normalising it would give "0:", the same key that
        // clients without a pdev get in the usage figures.
        const std::string slot = card.pci_slot.empty() ? "" : normalised_pci_slot(card.pci_slot);
        json engines = json::object();
        if (auto found = usage.card_engines.find(slot);
            !slot.empty() && found != usage.card_engines.end())
            for (const auto& [engine, percent] : found->second)
                engines[decode_utf8_lossy(engine)] = number(percent);
        const double shared_used = static_cast<double>(card.gtt_used.value_or(0));
        json* nvidia = nullptr;
        // The vendor is tested before the location: entries appended below may have a null
        // location, on which value() with a string default throws.
        for (auto& entry : gpus)
            if (!slot.empty() && entry.value("vendor", "") == "nvidia" &&
                normalised_pci_slot(entry.value("location", "")) == slot) {
                nvidia = &entry;
                break;
            }
        // The adapter's own utilisation, temperature and dedicated memory stay as they are. Its
        // engines are replaced as a whole, and only if the kernel has figures, so a first cycle
        // keeps those from the query.
        if (nvidia != nullptr) {
            if (!engines.empty())
                (*nvidia)["engines"] = engines;
            (*nvidia)["shared_used"] = shared_used;
            (*nvidia)["shared_total"] = shared_total;
            continue;
        }
        double util = 0;
        for (const auto& [engine, percent] : engines.items())
            if (percent.is_number())
                util = std::max(util, percent.get<double>());
        // The driver's overall figure is used only without engine figures. With gfx at 90 and
        // busy_percent at 37, the entry shows 90.
        if (engines.empty() && card.busy_percent)
            util = *card.busy_percent;
        gpus.push_back({
            {"ded_total", static_cast<double>(card.vram_total.value_or(0))},
            {"ded_used", static_cast<double>(card.vram_used.value_or(0))},
            {"driver", card.driver ? json(decode_utf8_lossy(*card.driver)) : json(nullptr)},
            {"driver_date", nullptr},
            {"engines", std::move(engines)},
            {"id", card.id},
            {"location", card.pci_slot.empty() ? json(nullptr) : json(card.pci_slot)},
            {"name", "GPU"},
            {"shared_total", shared_total},
            {"shared_used", shared_used},
            {"temp", nullptr},
            {"util", number(util)},
            {"vendor", "windows"},
        });
    }
}

// The cache starts without "t", which is how a caller tells it from a stored sample. `sources` is
// read by the thread without a lock and so must not change once the thread runs.
struct GpuSampler::Shared {
    explicit Shared(GpuSources s) : sources(std::move(s)) {}
    GpuSources sources;
    std::once_flag once;
    std::atomic<bool> initialised{false};
    std::atomic<int> started{0};
    PoisonLock<json> cache{json{{"gpus", json::array()}, {"procs", json::object()}}};
};

namespace {

// Holds its own shared_ptr, so the state outlives the GpuSampler. The DRM baseline is local to the
// thread and needs no lock.
void sampler_thread(std::shared_ptr<GpuSampler::Shared> shared, std::uint64_t total_memory) {
    DrmUsage drm_usage;
    for (;;) {
        const auto& sources = shared->sources;
        json gpus = parse_nvidia_query(run_capture("nvidia-smi", query_args, sources.environment));
        json procs = json::object();
        // No adapters, which is also the outcome when nvidia-smi cannot be found, saves the second
        // program run.
        if (!gpus.empty())
            apply_nvidia_pmon(run_capture("nvidia-smi", pmon_args, sources.environment), procs);
        // Without a card no process can hold one open: the walk over every process's
        // descriptors is skipped, which on a busy machine is most of a cycle's cost.
        const auto cards = sysinfo::list_drm_cards(sources.roots);
        const auto usage =
            drm_usage.update(cards.empty() ? std::vector<sysinfo::DrmClient>()
                                           : sysinfo::read_drm_clients(sources.roots),
                             std::chrono::steady_clock::now());
        merge_drm_gpus(gpus, procs, total_memory, cards, usage);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        json sample{{"gpus", std::move(gpus)},
                    {"procs", std::move(procs)},
                    {"t", now > 0 ? static_cast<std::uint64_t>(now) : 0}};
        // The acquire pairs with the release store in current(). A cycle that ends before that
        // store drops its sample, and the next cycle fills the cache.
        if (shared->initialised.load(std::memory_order_acquire))
            if (auto cache = shared->cache.lock())
                **cache = std::move(sample);
        // The pause follows the work, so a cycle takes the pause plus the time its reads and
        // programs need.
        std::this_thread::sleep_for(gpu_sample_pause);
    }
}

} // namespace

GpuSampler::GpuSampler(GpuSources sources)
    : shared_(std::make_shared<Shared>(std::move(sources))) {}

json GpuSampler::current(std::uint64_t total_memory) {
    // Concurrent first callers wait here until the thread exists. If creating it throws, the flag
    // stays unset, nothing is counted and the next call tries again.
    std::call_once(shared_->once, [&] {
        // Never joined: the sampler runs until the process ends, and owns what it reads.
        std::thread(sampler_thread, shared_, total_memory).detach();
        shared_->started.fetch_add(1);
        shared_->initialised.store(true, std::memory_order_release);
    });
    auto cache = shared_->cache.lock();
    if (!cache)
        return json{{"gpus", json::array()}};
    // The copy is made while the lock is still held, so the thread cannot replace the sample
    // halfway through.
    return **cache;
}

int GpuSampler::threads_started() const {
    return shared_->started.load();
}

GpuSampler& process_gpu_sampler() {
    static GpuSampler sampler{GpuSources{}};
    return sampler;
}

// The gate comes first, so a refused panel does not start the sampler. The total stays 0 if the
// record cannot be locked, and that lock is released before the sampler is asked.
Result<json> sysmon_gpus(std::string_view panel_url, MonitorState& state) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    std::uint64_t total = 0;
    if (auto record = state.record.lock())
        total = (*record)->memory.total;
    return process_gpu_sampler().current(total);
}

} // namespace tovik::system_monitor
