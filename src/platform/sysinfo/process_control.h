// Ending processes and changing their priority. A process is held by a pidfd, so the process
// that was checked is the one that is signalled even if its pid is freed and taken again.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "platform/sysinfo/system_roots.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace tovik::sysinfo {

class HeldProcess {
  public:
    // Opens a pidfd for `pid` and keeps it only when the process behind it is the one that
    // started at `start_ticks` (what the process table recorded for that pid).
    static std::optional<HeldProcess> open(const SystemRoots& roots, std::uint32_t pid,
                                           std::uint64_t start_ticks);
    // The same without a recorded start: the process that has the pid now.
    static std::optional<HeldProcess> open_current(const SystemRoots& roots, std::uint32_t pid);

    std::uint32_t pid() const { return pid_; }
    std::uint64_t start_ticks() const { return start_ticks_; }

    // SIGKILL through the pidfd.
    Result<void> kill() const;
    // Any signal through the pidfd.
    Result<void> send(int signal_number) const;
    // Whether the process has ended (a zombie has) by `deadline`; the pidfd turns readable then.
    bool ended_by(std::chrono::steady_clock::time_point deadline) const;
    // Whether the held process still exists and still owns its pid.
    bool still_listed(const SystemRoots& roots) const;

  private:
    HeldProcess(UniqueFd fd, std::uint32_t pid, std::uint64_t start)
        : fd_(std::move(fd)), pid_(pid), start_ticks_(start) {}
    UniqueFd fd_;
    std::uint32_t pid_ = 0;
    std::uint64_t start_ticks_ = 0;
};

// Sets the nice value of every thread of the process (each is a task of its own for
// setpriority). Fails with the errno of the first thread that refuses it.
Result<void> set_nice_of_all_threads(const SystemRoots& roots, const HeldProcess& process,
                                     int nice);

} // namespace tovik::sysinfo
