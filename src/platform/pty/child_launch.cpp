#include "platform/pty/child_launch.h"

#include "platform/process/argv_pointers.h"

#include "platform/process/program_lookup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovik::pty {

namespace {

// Where the child keeps the error pipe while it closes everything else.
constexpr int report_fd_in_child = 3;

std::string current_directory() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return ".";
    return buffer;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

Error start_error(const PtyCommand& command, int code) {
    const std::string directory =
        command.working_directory ? *command.working_directory : current_directory();
    return Error::os(code, "failed to start " + quoted(command_line_text(command)) + " in " +
                               quoted(directory));
}

// Everything the child needs, prepared before fork: after it only async-signal-safe calls are
// allowed, as other threads may have held the allocator's locks at the moment of the fork.
struct ChildPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* directory; // null: stay where we are
    int slave_fd;
    int report_fd;
};

[[noreturn]] void fail_in_child(int report_fd) {
    const int code = errno;
    while (::write(report_fd, &code, sizeof code) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

void close_fds_from(unsigned first) {
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0)
        return;
    for (unsigned fd = first; fd < 65536; ++fd)
        ::close(static_cast<int>(fd));
}

[[noreturn]] void run_child(const ChildPlan& plan) {
    // Both fds are first moved above 2, so that putting the slave on 0 to 2 cannot clobber
    // either when this process runs with some of its standard fds closed.
    int report = ::fcntl(plan.report_fd, F_DUPFD_CLOEXEC, report_fd_in_child);
    if (report < 0)
        fail_in_child(plan.report_fd);
    const int slave = ::fcntl(plan.slave_fd, F_DUPFD_CLOEXEC, report_fd_in_child);
    if (slave < 0)
        fail_in_child(report);
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0)
        fail_in_child(report);
    for (int fd = 0; fd <= 2; ++fd)
        if (::dup2(slave, fd) < 0)
            fail_in_child(report);
    if (report != report_fd_in_child) {
        if (::dup3(report, report_fd_in_child, O_CLOEXEC) < 0)
            fail_in_child(report);
        report = report_fd_in_child;
    }
    close_fds_from(report_fd_in_child + 1);

    struct sigaction default_action;
    std::memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    // Numbers that cannot be set (SIGKILL, SIGSTOP, the C library's own) fail harmlessly.
    for (int number = 1; number < NSIG; ++number)
        ::sigaction(number, &default_action, nullptr);

    if (plan.directory != nullptr && ::chdir(plan.directory) < 0)
        fail_in_child(report);
    // Unblocked last: the handlers are already back to their defaults when anything arrives.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    fail_in_child(report);
}

} // namespace

Result<process::ChildProcess> launch_on_slave(int slave_fd, const PtyCommand& command) {
    auto path =
        process::find_program(command.program, process::search_path_for(&command.environment));
    if (!path)
        return start_error(command, path.error().code());

    std::vector<std::string> argv_texts;
    argv_texts.reserve(command.args.size() + 1);
    argv_texts.push_back(command.program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    const std::vector<char*> argv = process::pointers_to(argv_texts);
    const std::vector<char*> envp = process::pointers_to(command.environment);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return start_error(command, errno);
    UniqueFd report_read(ends[0]);
    UniqueFd report_write(ends[1]);

    const ChildPlan plan{
        path->c_str(), argv.data(),
        envp.data(),   command.working_directory ? command.working_directory->c_str() : nullptr,
        slave_fd,      report_write.get()};

    // Blocked across the fork so that none of our handlers runs in the child before it has put
    // every signal back to its default.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        run_child(plan);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        return start_error(command, fork_error);

    report_write.reset();
    process::ChildProcess child(pid, UniqueFd());
    int child_error = 0;
    ssize_t got;
    do {
        got = ::read(report_read.get(), &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    // Nothing to read means exec closed the pipe: the program runs.
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        (void)child.wait();
        return start_error(command, child_error);
    }
    return child;
}

} // namespace tovik::pty
