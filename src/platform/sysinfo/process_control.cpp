/*
 * Holds a process by a pidfd, signals it, waits for its end and changes the priority of its
 * threads. Opening pairs the pidfd with the start time from /proc, and the later check compares
 * that start time again, since a pid alone can pass to another process. Failures of system calls
 * come back as errno values in the result.
 */
#include "platform/sysinfo/process_control.h"

#include "platform/sysinfo/processes.h"
#include "platform/sysinfo/text_fields.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovik::sysinfo {

namespace {

// Called through syscall(): the C library's own wrappers lack C linkage in this release.
int pidfd_open(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfd_send_signal(int fd, int signal_number) {
    // The null argument has the kernel fill in the signal details as it does for kill().
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal_number, nullptr, 0));
}

} // namespace

std::optional<HeldProcess> HeldProcess::open(const SystemRoots& roots, std::uint32_t pid,
                                             std::uint64_t start_ticks) {
    UniqueFd fd(pidfd_open(static_cast<pid_t>(pid)));
    if (!fd)
        return std::nullopt;
    // The pidfd names whatever process had the pid when it was opened; the start time read after
    // it tells whether that is still the process the caller looked at.
    auto now = read_process_stat(roots, pid);
    if (!now || now->start_ticks != start_ticks)
        return std::nullopt;
    return HeldProcess(std::move(fd), pid, start_ticks);
}

// `open` reads the start time again after taking the pidfd. If the pid changes hands between the
// two reads, the times differ and nothing is returned.
std::optional<HeldProcess> HeldProcess::open_current(const SystemRoots& roots, std::uint32_t pid) {
    auto now = read_process_stat(roots, pid);
    if (!now)
        return std::nullopt;
    return open(roots, pid, now->start_ticks);
}

Result<void> HeldProcess::kill() const {
    return send(SIGKILL);
}

Result<void> HeldProcess::send(int signal_number) const {
    if (pidfd_send_signal(fd_.get(), signal_number) != 0)
        return Error::os(errno);
    return Ok{};
}

bool HeldProcess::ended_by(std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        // The time left is computed anew in each round, so a wait broken by a signal to this
        // program does not extend the deadline. A deadline already past becomes 0, which makes
        // poll check once without waiting.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watch{fd_.get(), POLLIN, 0};
        const int ready =
            ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool HeldProcess::still_listed(const SystemRoots& roots) const {
    // Signal 0 delivers nothing and only tests for existence. Just ESRCH means the process is
    // gone; a refusal such as EPERM still proves that it exists. A zombie that has not been reaped
    // still counts as listed, although `ended_by` reports it as ended.
    if (pidfd_send_signal(fd_.get(), 0) != 0 && errno == ESRCH)
        return false;
    auto now = read_process_stat(roots, pid_);
    return now && now->start_ticks == start_ticks_;
}

Result<void> set_nice_of_all_threads(const SystemRoots& roots, const HeldProcess& process,
                                     int nice) {
    const std::string folder = roots.proc + "/" + std::to_string(process.pid()) + "/task";
    DIR* tasks = ::opendir(folder.c_str());
    if (tasks == nullptr)
        return Error::os(errno);
    int failure = 0;
    bool any = false;
    while (const dirent* entry = ::readdir(tasks)) {
        // Entries that are not thread ids, such as "." and "..", do not parse and are passed over.
        auto tid = parse_u64(entry->d_name);
        if (!tid)
            continue;
        any = true;
        // ESRCH means that the thread ended after it was listed, which is no failure. Other errors
        // do not stop the loop: the first is kept for the result and the remaining threads still
        // get the new value.
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(*tid), nice) != 0 && failure == 0 &&
            errno != ESRCH)
            failure = errno;
    }
    ::closedir(tasks);
    if (failure != 0)
        return Error::os(failure);
    if (!any)
        return Error::os(ESRCH);
    return Ok{};
}

} // namespace tovik::sysinfo
