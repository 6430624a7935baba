/*
 * Starts a program with its standard error on a pipe, collects what it writes there and shuts it
 * down together with its child processes. The constructor forks and keeps the read end;
 * wait_for_line() is where the pipe is drained, and the text it gathers in output_ stays for later
 * searches. stop() sets pid_ back to -1, so a second call, such as the destructor's after an
 * explicit stop, does nothing. command_output() also serves stop(), which lists the children
 * through ps.
 */
#include "app_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace tovik::testing {

AppProcess::AppProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& overrides) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return;
    // The test's own variables replace inherited ones of the same name: with both present the
    // first would win, and the application would run in the caller's home and settings.
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view inherited(*e);
        bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& ours) {
            return name_of(ours) == name_of(inherited);
        });
        if (!replaced)
            env.emplace_back(inherited);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    // The environment is complete before the fork, so the child just collects pointers into it.
    // Both pipe ends close on exec, while the copy that dup2 makes as descriptor 2 stays open in
    // the program.
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipe_fds[1], 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While this copy of the write end was open, the reader would never see end of file after the
    // program ends.
    close(pipe_fds[1]);
    stderr_fd_ = pipe_fds[0];
}

namespace {

std::vector<int> children_of(int pid) {
    std::vector<int> children;
    std::string out = command_output("ps -o pid= --ppid " + std::to_string(pid));
    // strtol skips blanks and newlines: " 812\n 815\n" gives 812, then 815, and the last newline
    // holds no number, so end stays at p and the loop stops.
    for (const char* p = out.c_str(); *p;) {
        char* end = nullptr;
        long child = std::strtol(p, &end, 10);
        if (end == p)
            break;
        children.push_back(static_cast<int>(child));
        p = end;
    }
    return children;
}

// Gone or a zombie nobody reaps (a container's first process may not).
bool has_ended(int pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return true;
    char state = 0;
    bool read = std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
    std::fclose(stat);
    return !read || state == 'Z' || state == 'X';
}

} // namespace

void AppProcess::stop() {
    if (pid_ <= 0)
        return;
    // WebKit's helpers outlive the application for a moment while they write the web
    // storage behind; a next run started before then reads the old values.
    std::vector<int> helpers = children_of(pid_);
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        usleep(100'000);
    // If the loop above already reaped the process, waitpid gives -1 here and the kill is skipped;
    // 0 means it still runs after about 5 s.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    for (int helper : helpers)
        for (int i = 0; i < 100 && !has_ended(helper); ++i)
            usleep(100'000);
}

AppProcess::~AppProcess() {
    stop();
    if (stderr_fd_ >= 0)
        close(stderr_fd_);
}

bool AppProcess::wait_for_line(const std::string& text, int guard_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guard_seconds);
    while (output_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || stderr_fd_ < 0)
            return false;
        pollfd fd{stderr_fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // anew.
        if (poll(&fd, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = read(stderr_fd_, buffer, sizeof buffer);
        if (got <= 0)
            return output_.find(text) != std::string::npos;
        output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), got);
    pclose(pipe);
    return out;
}

} // namespace tovik::testing
