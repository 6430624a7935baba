#include "platform/pty/pty_child.h"

#include "common/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tovik::pty {

namespace {

// True once the child has ended (not reaped yet), false when `grace_ms` ran out first.
bool wait_for_end(process::ChildProcess& child, std::uint32_t grace_ms) {
    // A pidfd turns readable when the child ends, without reaping it: until it is reaped its pid,
    // and so its group id, cannot be given to another process, so the kill below is safe.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    if (pidfd) {
        pollfd watch{pidfd.get(), POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watch, 1, static_cast<int>(grace_ms));
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }
    // Kernels without pidfds: asking reaps it when it has ended, which is just as final.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    for (;;) {
        auto status = child.try_wait();
        if (!status || status->has_value())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

bool PtyChild::reaped_if_ended() {
    auto status = process_.try_wait();
    return !status || status->has_value();
}

void PtyChild::hang_up() {
    // A reaped child's pid may already be someone else's.
    if (!reaped_if_ended())
        ::kill(-process_.pid(), SIGHUP);
}

Result<process::ExitStatus> PtyChild::finish(std::uint32_t grace_ms) {
    if (!reaped_if_ended() && !wait_for_end(process_, grace_ms))
        ::kill(-process_.pid(), SIGKILL);
    return process_.wait();
}

} // namespace tovik::pty
