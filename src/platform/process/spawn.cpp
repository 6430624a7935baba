#include "platform/process/spawn.h"

#include "platform/process/argv_pointers.h"

#include "platform/process/program_lookup.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tovik::process {

namespace {

class FileActions {
  public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_)
            ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
    bool ok_;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_)
            ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
    bool ok_;
};

// Each posix_spawn helper returns an errno value rather than setting errno.
Result<void> check(int code) {
    if (code != 0)
        return Error::os(code);
    return Ok{};
}

Result<void> wire_stdio(const SpawnOptions& options, posix_spawn_file_actions_t* actions,
                        int pipe_write, int input_read) {
    if (options.stdin_mode == StdinMode::Null)
        TRY_VOID(check(::posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0)));
    if (options.stdin_mode == StdinMode::Data)
        TRY_VOID(check(::posix_spawn_file_actions_adddup2(actions, input_read, 0)));
    switch (options.output) {
    case OutputMode::Inherit:
        break;
    case OutputMode::Null:
        TRY_VOID(check(::posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0)));
        TRY_VOID(check(::posix_spawn_file_actions_adddup2(actions, 1, 2)));
        break;
    case OutputMode::Capture:
        TRY_VOID(check(::posix_spawn_file_actions_adddup2(actions, pipe_write, 1)));
        TRY_VOID(check(::posix_spawn_file_actions_adddup2(actions, pipe_write, 2)));
        break;
    case OutputMode::CaptureStdoutOnly:
        TRY_VOID(check(::posix_spawn_file_actions_adddup2(actions, pipe_write, 1)));
        TRY_VOID(check(::posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0)));
        break;
    }
    return Ok{};
}

// A pipe whose read end holds `data` and end of file: the write end is closed again at once.
Result<UniqueFd> pipe_holding(const std::string& data) {
    if (data.size() > max_stdin_data)
        return Error::os(E2BIG);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return Error::os(errno);
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t put = ::write(write_end.get(), data.data() + written, data.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return Error::os(errno);
        written += static_cast<std::size_t>(put);
    }
    return read_end;
}

Result<void> reset_signals(posix_spawnattr_t* attributes, bool new_session) {
    // Every bit set by hand: sigfillset leaves out glibc's two internal signals (32 and 33), and
    // posix_spawn then sets them to ignored in the child, which passes that on through exec to
    // programs that use those numbers as ordinary real-time signals.
    sigset_t all;
    std::memset(&all, 0xff, sizeof all);
    sigset_t none;
    ::sigemptyset(&none);
    TRY_VOID(check(::posix_spawnattr_setsigdefault(attributes, &all)));
    TRY_VOID(check(::posix_spawnattr_setsigmask(attributes, &none)));
    int flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (new_session)
        flags |= POSIX_SPAWN_SETSID;
    return check(::posix_spawnattr_setflags(attributes, static_cast<short>(flags)));
}

} // namespace

Result<ChildProcess> spawn(const SpawnOptions& options) {
    const std::vector<std::string>* environment =
        options.environment ? &*options.environment : nullptr;
    TRY_ASSIGN(const std::string path, find_program(options.program, search_path_for(environment)));

    UniqueFd pipe_read;
    UniqueFd pipe_write;
    const bool captures =
        options.output == OutputMode::Capture || options.output == OutputMode::CaptureStdoutOnly;
    if (captures) {
        // O_CLOEXEC so that no child started meanwhile by another thread inherits our ends.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return Error::os(errno);
        pipe_read.reset(ends[0]);
        pipe_write.reset(ends[1]);
    }

    UniqueFd input_read;
    if (options.stdin_mode == StdinMode::Data) {
        TRY_ASSIGN(input_read, pipe_holding(options.stdin_data));
    }

    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return Error::os(ENOMEM);
    TRY_VOID(wire_stdio(options, actions.get(), pipe_write.get(), input_read.get()));
    if (options.working_directory)
        TRY_VOID(check(::posix_spawn_file_actions_addchdir_np(actions.get(),
                                                              options.working_directory->c_str())));
    // Last, after the dup2s above have put what the child needs on 0..2.
    TRY_VOID(check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)));
    TRY_VOID(reset_signals(attributes.get(), options.new_session));

    std::vector<std::string> argv_texts;
    argv_texts.reserve(options.args.size() + 1);
    argv_texts.push_back(options.program);
    argv_texts.insert(argv_texts.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers_to(argv_texts);
    std::vector<char*> envp;
    if (environment)
        envp = pointers_to(*environment);

    pid_t pid = -1;
    // glibc runs the file actions and exec in the child before posix_spawn returns and hands back
    // their errno, so a start failure is known here rather than as exit code 127.
    const int code = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(),
                                   environment ? envp.data() : environ);
    if (code != 0)
        return Error::os(code);
    return ChildProcess(pid, std::move(pipe_read));
}

} // namespace tovik::process
