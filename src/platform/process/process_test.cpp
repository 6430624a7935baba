/*
 * Starts real programs such as sh, cat and sleep and checks what comes back through spawn,
 * ChildProcess and the run_capture functions. Tables of rows go through capture_text or
 * start_error, which fold success and failure into one string to compare. Tests about reaping poll
 * /proc with process_state and eventually, because a child may be reaped in the background.
 * ScopedEnv and ScopedCwd change state of the whole process and put it back at the end of their
 * scope.
 */
#include "platform/process/child_process.h"
#include "platform/process/run_capture.h"
#include "platform/process/spawn.h"
#include "platform/process/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tovik::process {
namespace {

using testing::TempDir;

// Tests compare the whole error text, so these must match it exactly, including the errno number:
// 2 is ENOENT and 13 is EACCES.
const std::string no_such_file = "No such file or directory (os error 2)";
const std::string permission_denied = "Permission denied (os error 13)";

// A start failure comes back as "error: " plus its text, so one expected string covers both
// outcomes. The exit status is dropped: a program that starts and then fails still gives its
// output.
std::string capture_text(const std::string& program, const std::vector<std::string>& args,
                         const RunOptions& options = {}) {
    auto result = run_capture(program, args, options);
    if (!result)
        return "error: " + result.error().text();
    return result->output;
}

std::string start_error(const SpawnOptions& options) {
    auto child = spawn(options);
    return child ? "started" : child.error().text();
}

// The state letter of /proc/<pid>/stat, or nothing once no process `comm` has that pid.
std::optional<char> process_state(pid_t pid, const std::string& comm) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    const auto open = line.find('(');
    // The name may itself contain spaces or ")", so the last ")" is taken as its end. In "42
    // (sleep) S 1" open is 3 and close is 9, and the state letter is at close + 2 = 11.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
        return std::nullopt;
    if (line.substr(open + 1, close - open - 1) != comm)
        return std::nullopt; // the pid was reused: ours is gone
    return line[close + 2];
}

// Polls a bounded number of times; how long it takes is not the point.
template <class Predicate> bool eventually(Predicate predicate) {
    // 3000 tries with 10 ms between them give up after roughly 30 seconds. A predicate that
    // already holds returns without sleeping.
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look, so a change during the last sleep still counts.
    return predicate();
}

// Children started without a replacement environment inherit the value set here.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer from getenv. An unset
        // variable leaves old_ empty, which makes the destructor unset it again instead of setting
        // it to "".
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Holds the pointer, not a copy, so the name must outlive this object; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// Declare it after the TempDir it enters: destructors run in reverse order, so the old working
// directory is back before the TempDir ends.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

TEST(ProcessTest, ArgumentsArriveLiterallyWithoutAShell) {
    const std::vector<std::string> rows = {
        "with spaces",
        "'single quoted'",
        "\"double quoted\"",
        "$(id)",
        "`id`",
        "a;b",
        "a && b",
        "*",
        "$HOME",
        "",
        "new\nline",
        "back\\slash",
        "-n",
    };
    for (const std::string& arg : rows) {
        SCOPED_TRACE(arg);
        // The "|" marks where the argument ends, so lost trailing text would show. The empty
        // argument must give "|" alone.
        EXPECT_EQ(capture_text("printf", {"%s|", arg}), arg + "|");
    }
    // echo joins its arguments with one space, so the two spaces in "x  y" survive only if that
    // argument arrives whole.
    EXPECT_EQ(capture_text("echo", {"$(id)", "a;b", "x  y"}), "$(id) a;b x  y\n");
}

TEST(ProcessTest, StartFailuresComeBackAsTheSystemError) {
    TempDir dir;
    // Mode 0644 has no execute bit: the file is found but cannot be run, which must give EACCES
    // and not ENOENT.
    const std::string not_executable = dir.write("data.txt", "#!/bin/sh\necho no\n", 0644);
    struct Row {
        const char* name;
        SpawnOptions options;
        std::string expected;
    };
    // In the last row the program exists and the directory does not, so a failure while preparing
    // the child must also come back from spawn, not as an exit code.
    const Row rows[] = {
        {"missing path", {.program = dir.path() + "/missing"}, no_such_file},
        {"missing bare name", {.program = "tovik-no-such-program"}, no_such_file},
        {"empty name", {.program = ""}, no_such_file},
        {"not executable", {.program = not_executable}, permission_denied},
        {"directory", {.program = dir.path()}, permission_denied},
        {"bad working directory",
         {.program = "true", .working_directory = dir.path() + "/nowhere"},
         no_such_file},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(start_error(row.options), row.expected);
    }
    auto capture = run_capture(dir.path() + "/missing", {});
    ASSERT_FALSE(capture.ok());
    EXPECT_EQ(capture.error().text(), no_such_file);
}

TEST(ProcessTest, BareNameIsNeverFoundInTheCurrentDirectory) {
    TempDir dir;
    dir.write("tovik-cwd-tool", "#!/bin/sh\necho ran\n", 0755);
    ScopedCwd cwd(dir.path());
    struct Row {
        std::string search_path;
        std::string expected;
    };
    // The tool lies in the current directory for each row. By the usual PATH rules an empty entry
    // (a leading, doubled or trailing colon) means the current directory, as "." does, yet these
    // rows must not find it. The last row names the same directory by its absolute path and does.
    const Row rows[] = {
        {"/usr/bin:/bin", "error: " + no_such_file},
        {":/usr/bin:/bin", "error: " + no_such_file},
        {".:/usr/bin:/bin", "error: " + no_such_file},
        {"/usr/bin::/bin:", "error: " + no_such_file},
        {"./:/usr/bin", "error: " + no_such_file},
        {dir.path() + ":/usr/bin:/bin", "ran\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("PATH=" + row.search_path);
        ScopedEnv path("PATH", row.search_path);
        EXPECT_EQ(capture_text("tovik-cwd-tool", {}), row.expected);
    }
    // A name with a slash skips the PATH search, so the same file runs.
    EXPECT_EQ(capture_text("./tovik-cwd-tool", {}), "ran\n");
}

TEST(ProcessTest, ReplacementEnvironmentIsAllTheChildSees) {
    TempDir dir;
    dir.write("tovik-env-tool", "#!/bin/sh\necho \"$GREETING\"\n", 0755);
    RunOptions only_two{.environment = std::vector<std::string>{"A=1", "B=two words"}};
    // The whole output is compared, so an inherited variable would show up as an extra line.
    EXPECT_EQ(capture_text("/usr/bin/env", {}, only_two), "A=1\nB=two words\n");
    RunOptions with_path{.environment =
                             std::vector<std::string>{"PATH=" + dir.path(), "GREETING=hello"}};
    // The tool's directory is named only in the replacement PATH, so finding it shows that the
    // search uses the child's PATH and not ours. The script still works with that PATH because
    // echo is built into sh.
    EXPECT_EQ(capture_text("tovik-env-tool", {}, with_path), "hello\n");

    ScopedEnv marker("TOVIK_PROCESS_TEST_MARKER", "inherited");
    EXPECT_EQ(capture_text("printenv", {"TOVIK_PROCESS_TEST_MARKER"}), "inherited\n");
}

TEST(ProcessTest, WorkingDirectoryAndNullStdin) {
    TempDir dir;
    RunOptions in_dir{.working_directory = dir.path()};
    // pwd -P prints the path with symbolic links resolved, so the expected path goes through
    // canonical to match when the temporary directory is reached through a link.
    EXPECT_EQ(capture_text("pwd", {"-P"}, in_dir),
              std::filesystem::canonical(dir.path()).string() + "\n");
    // Reads /dev/null rather than whatever our stdin is, so it ends at once.
    EXPECT_EQ(capture_text("cat", {}), "");
}

TEST(ProcessTest, CapturesStdoutAndStderrInOneStream) {
    // The order out, err, out2 is certain only when both descriptors lead to one pipe; two pipes
    // would lose it.
    EXPECT_EQ(capture_text("sh", {"-c", "echo out; echo err >&2; echo out2"}), "out\nerr\nout2\n");
}

TEST(ProcessTest, CapturesLargeOutputWithoutDeadlock) {
    // 1 MiB is more than a pipe holds by default on Linux (64 KiB), so head blocks until someone
    // reads. Waiting for its exit before reading would hang.
    auto result = run_capture("head", {"-c", "1048576", "/dev/zero"});
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_TRUE(result->status.success());
    EXPECT_EQ(result->output.size(), 1048576u);
    // /dev/zero yields NUL bytes alone, so this finds altered bytes, and the size above shows that
    // NUL does not cut the text short.
    EXPECT_EQ(result->output.find_first_not_of('\0'), std::string::npos);
}

TEST(ProcessTest, CaptureTextIsStdoutOnlyAsLossyUtf8) {
    struct Row {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string expected;
    };
    // printf turns \377 into the byte FF and \342\202 into E2 82, a three-byte sequence that lacks
    // its last byte. FF gives one replacement character (EF BF BD), and E2 82 together gives one,
    // not two.
    const Row rows[] = {
        {"stderr dropped", "sh", {"-c", "echo out; echo err >&2"}, "out\n"},
        {"ill-formed bytes replaced",
         "printf",
         {"\\377ok\\342\\202"},
         "\xEF\xBF\xBDok\xEF\xBF\xBD"},
        {"valid text kept", "printf", {"caf\xC3\xA9"}, "caf\xC3\xA9"},
        {"failing program still gives its output",
         "sh",
         {"-c", "echo partial; exit 4"},
         "partial\n"},
        {"cannot start", "tovik-no-such-program", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_capture_text(row.program, row.args), row.expected);
    }
}

TEST(ProcessTest, ExitStatusTellsExitCodeFromSignal) {
    struct Row {
        const char* script;
        ExitStatus expected;
    };
    // $$ is the shell's own pid, so the shell itself dies from the signal. The result must be
    // Killed with 9 for SIGKILL, not the exit code 137 that a shell reports for such a child.
    const Row rows[] = {
        {"exit 0", {ExitKind::Exited, 0}},
        {"exit 3", {ExitKind::Exited, 3}},
        {"kill -KILL $$", {ExitKind::Killed, SIGKILL}},
        {"kill -TERM $$", {ExitKind::Killed, SIGTERM}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        auto result = run_capture("sh", {"-c", row.script});
        ASSERT_TRUE(result.ok()) << result.error().text();
        EXPECT_EQ(result->status, row.expected);
    }
}

TEST(ProcessTest, SignalWaitAndTryWaitOnARunningChild) {
    auto child = spawn({.program = "sleep", .args = {"60"}});
    ASSERT_TRUE(child.ok()) << child.error().text();
    // There are two layers to check: the call succeeds, and the optional inside is empty because
    // sleep is still running.
    auto running = child->try_wait();
    ASSERT_TRUE(running.ok());
    EXPECT_FALSE(running->has_value());

    ChildProcess owner = std::move(child).value();
    ASSERT_TRUE(owner.send_signal(SIGTERM).ok());
    auto status = owner.wait();
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, (ExitStatus{ExitKind::Killed, SIGTERM}));
    // The child is already reaped, so the answer has to come from the stored status; another
    // waitpid would fail with ECHILD.
    auto again = owner.try_wait();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->value(), *status);
    auto late_signal = owner.send_signal(SIGTERM);
    ASSERT_FALSE(late_signal.ok());
    EXPECT_EQ(late_signal.error().text(), "No such process (os error 3)");
}

TEST(ProcessTest, ChildGetsOnlyTheStandardDescriptors) {
    UniqueFd inheritable(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(inheritable.valid());
    // dup2 leaves close-on-exec off on the new descriptor, so 100 would reach the child unless
    // spawn keeps it out.
    UniqueFd high(::dup2(inheritable.get(), 100));
    ASSERT_TRUE(high.valid());
    // Checks the setup: with FD_CLOEXEC set, exec would close the descriptor and the test would
    // prove nothing.
    ASSERT_EQ(::fcntl(high.get(), F_GETFD) & FD_CLOEXEC, 0);
    // 3 is the directory ls itself opens to list.
    EXPECT_EQ(capture_text("ls", {"/proc/self/fd"}), "0\n1\n2\n3\n");
}

TEST(ProcessTest, ChildStartsWithDefaultSignalsAndEmptyMask) {
    // Ignored signals and the blocked mask both survive exec, so without a reset the child would
    // start with SIGINT ignored and SIGTERM blocked.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int {};
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &old_int), 0);
    sigset_t term;
    sigset_t old_mask;
    ::sigemptyset(&term);
    ::sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);

    const std::string shown = capture_text("grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"});

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGINT, &old_int, nullptr);
    // Each value is a hex mask with signal n at bit n - 1: an inherited SIGTERM (15) would show as
    // 4000 in SigBlk, and SIGINT (2) as 2 in SigIgn.
    EXPECT_EQ(shown, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(ProcessTest, DetachedChildIsReapedWhenItEnds) {
    auto child = spawn({.program = "sleep", .args = {"0.2"}, .output = OutputMode::Null});
    ASSERT_TRUE(child.ok()) << child.error().text();
    // Copied before detach, which sets the child's own pid to -1.
    const pid_t pid = child->pid();
    child->detach();
    EXPECT_EQ(child->pid(), -1);
    // A zombie keeps its /proc entry with state Z, so the entry going away shows that the child
    // was reaped and not merely that it ended.
    EXPECT_TRUE(eventually([&] { return !process_state(pid, "sleep"); }))
        << "state " << process_state(pid, "sleep").value_or('?');
}

TEST(ProcessTest, DestroyingAnUnwaitedChildLeavesNoZombie) {
    pid_t pid = -1;
    {
        auto child = spawn({.program = "true"});
        ASSERT_TRUE(child.ok()) << child.error().text();
        pid = child->pid();
        // Let it become a zombie first, so the handover has a zombie to reap.
        ASSERT_TRUE(eventually([&] { return process_state(pid, "true") == 'Z'; }));
    }
    // The destructor ran at the end of the block; hand_to_reaper tries a waitpid without blocking
    // first, which can reap a zombie at once.
    EXPECT_TRUE(eventually([&] { return !process_state(pid, "true"); }));
}

TEST(ProcessTest, DestroyingAChildBlockedOnAFullPipeLetsItEnd) {
    pid_t pid = -1;
    {
        // 16 MiB does not fit in the pipe and nothing reads it, so head blocks in write. When the
        // destructor closes the read end, that write fails or raises SIGPIPE, and head ends.
        auto child = spawn({.program = "head",
                            .args = {"-c", "16777216", "/dev/zero"},
                            .output = OutputMode::Capture});
        ASSERT_TRUE(child.ok()) << child.error().text();
        pid = child->pid();
    }
    EXPECT_TRUE(eventually([&] { return !process_state(pid, "head"); }));
}

TEST(ProcessTest, MovedChildKeepsOwnership) {
    auto child = spawn({.program = "sh", .args = {"-c", "exit 7"}});
    ASSERT_TRUE(child.ok()) << child.error().text();
    ChildProcess first = std::move(child).value();
    ChildProcess second;
    second = std::move(first);
    // The source must give up the pid, or two objects could wait for and signal the same child.
    // With pid -1, wait returns ECHILD without calling waitpid.
    EXPECT_EQ(first.pid(), -1);
    auto orphan_wait = first.wait();
    ASSERT_FALSE(orphan_wait.ok());
    EXPECT_EQ(orphan_wait.error().text(), "No child processes (os error 10)");
    auto status = second.wait();
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(*status, (ExitStatus{ExitKind::Exited, 7}));
}

} // namespace
} // namespace tovik::process

namespace tovik::process {
namespace {

TEST(ProcessTest, StdinDataIsReadToEndOfFile) {
    struct Row {
        const char* name;
        std::string data;
        std::string expected;
    };
    const std::string full(max_stdin_data, 'x');
    // The explicit length 6 keeps the NUL in the second row; without it the string would stop
    // after "a\nb".
    const Row rows[] = {
        {"empty", "", ""},
        {"line breaks and NUL kept", std::string("a\nb\0c\n", 6), std::string("a\nb\0c\n", 6)},
        {"as much as the pipe holds", full, full},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto child = spawn({.program = "cat",
                            .stdin_mode = StdinMode::Data,
                            .stdin_data = row.data,
                            .output = OutputMode::CaptureStdoutOnly});
        ASSERT_TRUE(child.ok()) << child.error().text();
        std::string got;
        char buffer[1024];
        ssize_t n;
        // Reads to end of file before waiting, since a child with a full output pipe cannot exit.
        // cat ends only when its stdin does, so a write end left open would hang here.
        while ((n = ::read(child->output_fd(), buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        ASSERT_TRUE(child->wait().ok());
        EXPECT_EQ(got, row.expected);
    }
    // One byte over max_stdin_data is refused by spawn with E2BIG, not cut short.
    EXPECT_EQ(start_error({.program = "cat",
                           .stdin_mode = StdinMode::Data,
                           .stdin_data = full + "x",
                           .output = OutputMode::Null}),
              "Argument list too long (os error 7)");
}

TEST(ProcessTest, StdinDataDoesNotHangOnAChildThatNeverReads) {
    // true exits without reading its stdin, so spawn must not wait for a reader even with the
    // largest data allowed.
    auto child = spawn({.program = "true",
                        .stdin_mode = StdinMode::Data,
                        .stdin_data = std::string(max_stdin_data, 'x'),
                        .output = OutputMode::Null});
    ASSERT_TRUE(child.ok()) << child.error().text();
    auto status = child->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(status->success());
}

TEST(ProcessTest, NewSessionLeadsItsOwnSession) {
    // The child's own session id (field 6 of its stat) is its pid only in a new session.
    for (bool new_session : {false, true}) {
        SCOPED_TRACE(new_session ? "new session" : "our session");
        // sh replaces $$ with its own pid, so cut reads the stat of the shell and not its own.
        // Splitting at spaces works because the name in "(sh)" has none.
        auto child = spawn({.program = "sh",
                            .args = {"-c", "cut -d' ' -f6 /proc/$$/stat"},
                            .output = OutputMode::CaptureStdoutOnly,
                            .new_session = new_session});
        ASSERT_TRUE(child.ok()) << child.error().text();
        std::string got;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(child->output_fd(), buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        const pid_t pid = child->pid();
        ASSERT_TRUE(child->wait().ok());
        const pid_t session = static_cast<pid_t>(std::atoi(got.c_str()));
        EXPECT_EQ(session == pid, new_session) << got;
        // Without a new session the child must share ours, not just have an id other than its pid.
        if (!new_session) {
            EXPECT_EQ(session, ::getsid(0));
        }
    }
}

TEST(ProcessTest, CaptureStdoutKeepsRawBytesAndReportsStartFailures) {
    // The byte FF comes through as it is, where run_capture_text would replace it. Exit code 3
    // does not make the call fail, and the stderr text is absent.
    auto output = run_capture_stdout("sh", {"-c", "printf 'a\\377\\n'; echo err >&2; exit 3"});
    ASSERT_TRUE(output.ok()) << output.error().text();
    EXPECT_EQ(*output, "a\xff\n");
    auto environment =
        run_capture_stdout("sh", {"-c", "printf %s \"$ONLY\""},
                           std::vector<std::string>{"ONLY=this", "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(environment.ok());
    EXPECT_EQ(*environment, "this");
    // A start failure is an error here, while run_capture_text gives an empty string for it.
    auto missing = run_capture_stdout("/nonexistent/tovik-program", {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), no_such_file);
}

} // namespace
} // namespace tovik::process
