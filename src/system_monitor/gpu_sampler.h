// The GPU figures: one background sampler refreshes a cache about every 2.5 s from nvidia-smi
// and the kernel's DRM view; the command only copies the cache.
#pragma once

#include "common/poison_lock.h"
#include "common/result.h"
#include "platform/sysinfo/drm.h"
#include "system_monitor/monitor_state.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>

namespace tovik::system_monitor {

inline constexpr auto gpu_sample_pause =
    std::chrono::seconds(2) + std::chrono::nanoseconds(500000000);

// The Windows build's query of the GPU performance counters, one PowerShell run per cycle; here
// the kernel's DRM view answers in its place.
extern const std::string_view gpu_counters_script;

// Where a sampler reads from; the application's sampler uses the machine's own.
struct GpuSources {
    sysinfo::SystemRoots roots;
    std::optional<std::vector<std::string>> environment; // for nvidia-smi; ours when absent
};

class GpuSampler {
  public:
    explicit GpuSampler(GpuSources sources);
    // The cache's value; the first call starts the sampler thread with `total_memory`, which it
    // keeps for good.
    nlohmann::json current(std::uint64_t total_memory);
    // How many sampler threads this sampler has started: 0 or 1.
    int threads_started() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

// The process-wide sampler of the command.
GpuSampler& process_gpu_sampler();

Result<nlohmann::json> sysmon_gpus(std::string_view panel_url, MonitorState& state);

// Trimmed and read as a decimal floating-point number; nothing for "", "-" or "[N/A]".
std::optional<double> parse_f64(std::string_view text);

// The adapters of the nvidia-smi query output.
nlohmann::json parse_nvidia_query(std::string_view output);

// Raises each process's figure in `procs` to its SM use in the pmon output.
void apply_nvidia_pmon(std::string_view output, nlohmann::json& procs);

// Engine percent between two readings of the DRM clients: busy cycles over the clock's cycles
// where the driver counts them, else busy time over the time between the readings; either
// shared by the engines of the class (its capacity).
class DrmUsage {
  public:
    struct Figures {
        std::map<std::string, std::map<std::string, double>> card_engines; // pdev → engine → %
        std::map<std::uint32_t, double> process_percent;
    };
    Figures update(const std::vector<sysinfo::DrmClient>& clients,
                   std::chrono::steady_clock::time_point now);

  private:
    using Key = std::tuple<std::uint32_t, std::string, std::string, std::string>;
    // Busy nanoseconds, or busy cycles with the clock's total cycles beside them.
    struct Reading {
        std::uint64_t busy = 0;
        std::optional<std::uint64_t> total_cycles;
    };
    std::map<Key, Reading> previous_;
    std::optional<std::chrono::steady_clock::time_point> previous_time_;
};

// The kernel's half of a sample: each card's engines and memory go into the NVIDIA entry of the
// same PCI slot, or into an entry of its own; the DRM process figures replace pmon's.
void merge_drm_gpus(nlohmann::json& gpus, nlohmann::json& procs, std::uint64_t total_memory,
                    const std::vector<sysinfo::DrmCard>& cards, const DrmUsage::Figures& usage);

// "00000000:01:00.0" and "0000:01:00.0" name the same slot.
std::string normalised_pci_slot(std::string_view slot);

} // namespace tovik::system_monitor
