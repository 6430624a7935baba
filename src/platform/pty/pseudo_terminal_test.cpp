// The pseudo terminal against real ptys and real programs.
#include "platform/process/testing/temp_dir.h"
#include "platform/pty/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tovik::pty {
namespace {

using process::ExitKind;
using process::ExitStatus;

std::vector<std::string> our_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

PtyCommand command(std::string program, std::vector<std::string> args = {}) {
    return PtyCommand{std::move(program), std::move(args), our_environment(), std::nullopt};
}

PtyCommand shell(std::string script) {
    return command("/bin/sh", {"-c", std::move(script)});
}

// Reads everything the terminal's program writes until its output ends. A watchdog wakes the
// reader if it never does, so a fault fails the test instead of hanging the suite.
std::string read_to_end(PtyReader& reader) {
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 2000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done)
            reader.waker()->wake();
    });
    std::string output;
    char buffer[16384];
    for (;;) {
        PtyReader::Read read = reader.read(buffer);
        if (read.outcome != PtyReader::Outcome::Data) {
            EXPECT_EQ(read.outcome, PtyReader::Outcome::End) << "the output never ended";
            break;
        }
        output.append(buffer, read.size);
    }
    done = true;
    watchdog.join();
    return output;
}

struct Finished {
    std::string output;
    ExitStatus status;
};

Finished run(const PtyCommand& what, PtySize size = {24, 80}) {
    auto terminal = PseudoTerminal::open(size);
    EXPECT_TRUE(terminal.ok()) << terminal.error().text();
    auto child = terminal->start(what);
    EXPECT_TRUE(child.ok()) << child.error().text();
    auto reader = terminal->open_reader();
    EXPECT_TRUE(reader.ok());
    Finished finished{read_to_end(*reader), {}};
    auto status = child->finish(5000);
    EXPECT_TRUE(status.ok());
    finished.status = *status;
    return finished;
}

std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(PseudoTerminal, TheProgramLeadsANewSessionWithTheTerminalOnItsStandardFds) {
    auto terminal = PseudoTerminal::open({24, 80});
    ASSERT_TRUE(terminal.ok());
    auto child = terminal->start(
        shell("tty; readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2; cat /proc/$$/stat"));
    ASSERT_TRUE(child.ok()) << child.error().text();
    auto reader = terminal->open_reader();
    ASSERT_TRUE(reader.ok());
    const std::vector<std::string> lines = lines_of(read_to_end(*reader));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].starts_with("/dev/pts/")) << lines[0];
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], lines[0]);
    // After "pid (comm) ": state, ppid, process group, session, tty.
    std::istringstream stat(lines[4].substr(lines[4].rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0, session = 0;
    int tty = 0;
    stat >> state >> parent >> group >> session >> tty;
    EXPECT_EQ(parent, ::getpid());
    EXPECT_EQ(group, child->pid());
    EXPECT_EQ(session, child->pid());
    EXPECT_NE(tty, 0) << "no controlling terminal";
    EXPECT_TRUE(child->finish(5000).ok());
}

TEST(PseudoTerminal, TheProgramGetsNoOtherFdOfOurs) {
    // Not close-on-exec on purpose: only the child's own clean-up keeps these out.
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);
    const Finished finished = run(command("ls", {"/proc/self/fd"}));
    ::close(leaked[0]);
    ::close(leaked[1]);
    // 3 is the directory ls itself is reading.
    EXPECT_EQ(lines_of(finished.output), (std::vector<std::string>{"0  1  2  3"}));
    EXPECT_TRUE(finished.status.success());
}

TEST(PseudoTerminal, TheProgramStartsWithDefaultSignalsAndAnEmptyMask) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int {
    }, old_hup{};
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGHUP, &ignore, &old_hup);
    sigset_t block, old_mask;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGUSR1);
    ::sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);

    const Finished finished = run(command("grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}));

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGHUP, &old_hup, nullptr);
    EXPECT_EQ(lines_of(finished.output),
              (std::vector<std::string>{"SigBlk:\t0000000000000000", "SigIgn:\t0000000000000000"}));
}

TEST(PseudoTerminal, OpensWithTheSizeAndUtf8InputAndResizes) {
    const Finished finished = run(shell("stty size; stty -a"), {33, 91});
    const std::vector<std::string> lines = lines_of(finished.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "33 91");
    EXPECT_NE(finished.output.find(" iutf8"), std::string::npos) << finished.output;
    EXPECT_EQ(finished.output.find("-iutf8"), std::string::npos) << finished.output;

    auto terminal = PseudoTerminal::open({24, 80});
    ASSERT_TRUE(terminal.ok());
    // The program waits for a line, so the resize lands before it asks.
    auto child = terminal->start(shell("stty -echo; read go; stty size"));
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(terminal->resize({2, 10}).ok());
    ASSERT_TRUE(terminal->resize({41, 132}).ok());
    ASSERT_EQ(::write(terminal->master_fd(), "\n", 1), 1);
    auto reader = terminal->open_reader();
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(lines_of(read_to_end(*reader)).back(), "41 132");
    EXPECT_TRUE(child->finish(5000).ok());
}

TEST(PseudoTerminal, StartFailuresNameTheCommandLineAndTheDirectory) {
    process::testing::TempDir dir;
    const std::string plain = dir.write("plain", "#!/bin/sh\n", 0644);
    dir.write("tovik-here-only", "#!/bin/sh\necho ran\n", 0755);
    std::string ours(4096, '\0');
    ASSERT_NE(::getcwd(ours.data(), ours.size()), nullptr);
    ours.resize(std::strlen(ours.c_str()));
    const std::string in_dir = " in \"" + dir.path() + "\": ";
    const struct {
        const char* name;
        PtyCommand what;
        std::string text;
    } rows[] = {
        {"missing bare name",
         {"tovik-no-such-program", {}, our_environment(), dir.path()},
         "failed to start \"tovik-no-such-program\"" + in_dir +
             "No such file or directory (os error 2)"},
        {"missing path, arguments quoted",
         {"/nonexistent/prog", {"-NoLogo", "a b"}, our_environment(), dir.path()},
         "failed to start \"/nonexistent/prog -NoLogo \\\"a b\\\"\"" + in_dir +
             "No such file or directory (os error 2)"},
        {"a directory",
         {dir.path(), {}, our_environment(), dir.path()},
         "failed to start \"" + dir.path() + "\"" + in_dir + "Permission denied (os error 13)"},
        {"not executable",
         {plain, {}, our_environment(), dir.path()},
         "failed to start \"" + plain + "\"" + in_dir + "Permission denied (os error 13)"},
        // Even with "." and an empty entry on PATH, the working directory is not searched.
        {"only in the working directory",
         {"tovik-here-only", {}, {"PATH=.::" + std::string(std::getenv("PATH"))}, dir.path()},
         "failed to start \"tovik-here-only\"" + in_dir + "No such file or directory (os error 2)"},
        {"missing working directory",
         {"/bin/sh", {}, our_environment(), dir.path() + "/gone"},
         "failed to start \"/bin/sh\" in \"" + dir.path() +
             "/gone\": No such file or directory (os error 2)"},
        {"our own directory",
         {"tovik-no-such-program", {}, our_environment(), std::nullopt},
         "failed to start \"tovik-no-such-program\" in \"" + ours +
             "\": No such file or directory (os error 2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto terminal = PseudoTerminal::open({24, 80});
        ASSERT_TRUE(terminal.ok());
        auto child = terminal->start(row.what);
        ASSERT_FALSE(child.ok());
        EXPECT_EQ(child.error().text(), row.text);
    }
    // A child that failed after the fork was reaped before the error came back.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(PseudoTerminal, TheOutputEndsWithTheProgramAndTheReaderCanBeWoken) {
    auto terminal = PseudoTerminal::open({24, 80});
    ASSERT_TRUE(terminal.ok());
    auto child = terminal->start(shell("read line; echo \"got $line\""));
    ASSERT_TRUE(child.ok());
    auto reader = terminal->open_reader();
    ASSERT_TRUE(reader.ok());
    char buffer[64];
    // A wake that comes before the reader waits is kept for it.
    reader->waker()->wake();
    EXPECT_EQ(reader->read(buffer).outcome, PtyReader::Outcome::Woken);
    std::thread([waker = reader->waker()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waker->wake();
    }).join();
    reader->wait_for_wake();
    ASSERT_EQ(::write(terminal->master_fd(), "hello\n", 6), 6);
    EXPECT_EQ(lines_of(read_to_end(*reader)), (std::vector<std::string>{"hello", "got hello"}));
    EXPECT_TRUE(child->finish(5000)->success());
}

TEST(PtyChild, HangingUpEndsTheGroupAndWhatIgnoresItIsKilled) {
    const struct {
        const char* name;
        const char* script;
        ExitStatus status;
    } rows[] = {
        {"ends on SIGHUP", "echo ready; exec sleep 100", {ExitKind::Killed, SIGHUP}},
        {"ignores SIGHUP", "trap '' HUP; echo ready; exec sleep 100", {ExitKind::Killed, SIGKILL}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto terminal = PseudoTerminal::open({24, 80});
        ASSERT_TRUE(terminal.ok());
        auto child = terminal->start(shell(row.script));
        ASSERT_TRUE(child.ok());
        auto reader = terminal->open_reader();
        ASSERT_TRUE(reader.ok());
        char buffer[64];
        ASSERT_EQ(reader->read(buffer).outcome, PtyReader::Outcome::Data); // "ready"
        child->hang_up();
        auto status = child->finish(200);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(*status, row.status);
    }
}

} // namespace
} // namespace tovik::pty
