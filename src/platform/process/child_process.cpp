/*
 * Owns one child pid until it is reaped, and keeps the exit status once waitpid has delivered it.
 * wait and try_wait answer from status_ as soon as it is set, so a reaped pid is not waited for
 * again. Moves and release leave the pid with a single owner or pass an unreaped child to
 * hand_to_reaper.
 */
#include "platform/process/child_process.h"

#include "platform/process/reaper.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <utility>

namespace tovik::process {

ExitStatus exit_status_from_wait(int wait_status) {
    if (WIFSIGNALED(wait_status))
        return {ExitKind::Killed, WTERMSIG(wait_status)};
    return {ExitKind::Exited, WEXITSTATUS(wait_status)};
}

// Moving an optional leaves the source engaged, so std::exchange is what clears the status in
// other.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)),
      output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far must go first, or overwriting pid_ would lose it unreaped.
        release();
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        output_ = std::move(other.output_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() {
    output_.reset();
    if (pid_ > 0 && !status_)
        hand_to_reaper(pid_);
    pid_ = -1;
    status_.reset();
}

void ChildProcess::detach() {
    release();
}

Result<ExitStatus> ChildProcess::wait() {
    if (status_)
        return *status_;
    if (pid_ <= 0)
        return Error::os(ECHILD);
    int wait_status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid_, &wait_status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0)
        return Error::os(errno);
    status_ = exit_status_from_wait(wait_status);
    return *status_;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
    if (status_)
        return std::optional<ExitStatus>(*status_);
    if (pid_ <= 0)
        return Error::os(ECHILD);
    int wait_status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid_, &wait_status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0)
        return Error::os(errno);
    // With WNOHANG, 0 means the child has not ended, so status_ stays empty and a later call asks
    // again.
    if (reaped == 0)
        return std::optional<ExitStatus>();
    status_ = exit_status_from_wait(wait_status);
    return std::optional<ExitStatus>(*status_);
}

Result<void> ChildProcess::send_signal(int signal_number) {
    if (pid_ <= 0 || status_)
        return Error::os(ESRCH);
    if (::kill(pid_, signal_number) != 0)
        return Error::os(errno);
    return Ok{};
}

} // namespace tovik::process
