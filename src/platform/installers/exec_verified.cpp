#include "platform/installers/exec_verified.h"

#include "common/unique_fd.h"
#include "platform/process/reaper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tovik::platform {

Result<void> start_from_descriptor(int fd, const std::string& argv0) {
    // The file is ours (it lies in our private folder); it needs its execute bit to start.
    if (::fchmod(fd, 0700) != 0)
        return Error::os(errno);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Error::os(errno);
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);
    UniqueFd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null_out)
        return Error::os(errno);
    char* argv[] = {const_cast<char*>(argv0.c_str()), nullptr};

    pid_t pid = ::fork();
    if (pid < 0)
        return Error::os(errno);
    if (pid == 0) {
        // Only async-signal-safe calls from here on: another thread may have held any lock.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal = 1; signal < NSIG; ++signal)
            ::signal(signal, SIG_DFL);
        int failure = 0;
        if (::dup2(null_out.get(), 1) < 0 || ::dup2(null_out.get(), 2) < 0)
            failure = errno;
        // Nothing of ours reaches the installer, whatever other threads opened without
        // O_CLOEXEC; the report pipe stays open until the exec itself succeeds.
        if (failure == 0 &&
            ::syscall(SYS_close_range, 3u, ~0u, static_cast<unsigned>(CLOSE_RANGE_CLOEXEC)) != 0)
            failure = errno;
        if (failure == 0) {
            ::syscall(SYS_execveat, fd, "", argv, environ, AT_EMPTY_PATH);
            failure = errno;
        }
        (void)!::write(report_write.get(), &failure, sizeof failure);
        ::_exit(127);
    }
    report_write.reset();
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report_read.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        // The child ended without starting anything; reap it here.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Error::os(failure);
    }
    process::hand_to_reaper(pid);
    return Ok{};
}

} // namespace tovik::platform
