// Input to sessions: answers of pty_write and pty_kill, and a main loop that keeps turning
// whatever the shell does with its input.
#include "terminal/testing/terminal_fixture.h"

#include <glib.h>

#include <csignal>
#include <fstream>
#include <string>

namespace tovik::terminal {
namespace {

using testing::TerminalFixture;
using testing::turn_main_loop_until;

using PtyInput = TerminalFixture;

TEST_F(PtyInput, AnswersOfWriteAndKill) {
    const std::uint32_t id = spawn_sh();
    EXPECT_TRUE(pty_write(sessions, caller, id, "").ok());
    EXPECT_TRUE(type_and_wait(id, "echo \"W:$((6 * 7)):E\"", "W:42:E"));

    ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    const struct {
        const char* name;
        Result<void> result;
        std::optional<std::string> error;
    } rows[] = {
        {"write to a killed id", pty_write(sessions, caller, id, "ls\n"), "no such terminal"},
        {"write nothing to a killed id", pty_write(sessions, caller, id, ""), "no such terminal"},
        {"write to an id never given", pty_write(sessions, caller, 77, "ls\n"), "no such terminal"},
        {"resize a killed id", pty_resize(sessions, caller, id, 80, 24), "no such terminal"},
        {"kill a killed id", pty_kill(sessions, caller, id), std::nullopt},
        {"kill an id never given", pty_kill(sessions, caller, 77), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.result.ok(), !row.error);
        if (row.error) {
            EXPECT_EQ(row.result.error().text(), *row.error);
        }
    }
}

// Numbered no-op lines, so that lost or reordered input would change what the shell runs.
std::string no_op_lines(std::size_t bytes) {
    std::string text;
    for (std::size_t line = 0; text.size() < bytes; ++line)
        text += ": " + std::to_string(line) + std::string(100, '.') + "\n";
    return text;
}

TEST_F(PtyInput, AMegabyteForABusyShellReturnsAtOnceAndArrivesInOrder) {
    const std::uint32_t id = spawn_sh();
    ASSERT_TRUE(type_and_wait(id, "stty -echo; echo \"R:$((1 + 1)):E\"", "R:2:E"));
    ASSERT_TRUE(pty_write(sessions, caller, id, "sleep 3\n").ok());
    // Far more than the terminal's input buffer holds while the shell sleeps.
    ASSERT_TRUE(pty_write(sessions, caller, id, no_op_lines(1 << 20)).ok());
    ASSERT_TRUE(pty_write(sessions, caller, id, "echo \"E:$((6 * 7)):E\"\n").ok());

    int ticks = 0;
    const guint timer = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    // The loop turns while the input waits for the shell...
    EXPECT_TRUE(turn_main_loop_until([&] { return ticks >= 5; }));
    EXPECT_EQ(events->text_of(id).find("E:42:E"), std::string::npos) << "the shell did not wait";
    // ...and after the sleep it gets everything, in order, the last line included.
    EXPECT_TRUE(wait_for_text(id, "E:42:E"));
    g_source_remove(timer);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

std::size_t resident_kib() {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in its quarantine, which would count as ours here.
    __sanitizer_purge_allocator();
#endif
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stoul(line.substr(6));
    return 0;
}

TEST_F(PtyInput, InputForAStoppedProgramStopsAtTheCapAndFlowsAgainOnceItReads) {
    const std::uint32_t id = spawn_sh();
    ASSERT_TRUE(type_and_wait(id, "stty -echo; echo \"P:$$:E\"; kill -STOP $$", "E\r\n"));
    const std::string text = events->text_of(id);
    const std::size_t at = text.rfind("P:");
    ASSERT_NE(at, std::string::npos);
    const pid_t shell_pid = std::stoi(text.substr(at + 2));

    const std::size_t resident_before = resident_kib();
    const std::string chunk = no_op_lines(1 << 20);
    std::size_t accepted = 0;
    Result<void> refused = Ok{};
    for (int i = 0; i < 64 && refused.ok(); ++i) {
        refused = pty_write(sessions, caller, id, chunk);
        accepted += refused.ok() ? chunk.size() : 0;
    }
    ASSERT_FALSE(refused.ok()) << "64 MiB taken by a stopped program";
    EXPECT_EQ(refused.error().text(), input_full_text);
    // The cap, and what the terminal itself buffers, at most; nothing already taken was dropped.
    EXPECT_GE(accepted, max_queued_input_bytes - chunk.size());
    EXPECT_LE(accepted, max_queued_input_bytes + 1024 * 1024);
    EXPECT_LT(resident_kib(), resident_before + 2 * max_queued_input_bytes / 1024);
    // A keystroke does not fit either while the queue is full.
    EXPECT_FALSE(pty_write(sessions, caller, id, chunk).ok());

    ASSERT_EQ(::kill(shell_pid, SIGCONT), 0);
    // Once the shell reads, writes are taken again, and what was queued ran before them.
    EXPECT_TRUE(turn_main_loop_until(
        [&] { return pty_write(sessions, caller, id, "echo \"D:$((2 + 2)):E\"\n").ok(); }, 60));
    EXPECT_TRUE(wait_for_text(id, "D:4:E"));
}

TEST_F(PtyInput, AStoppedShellDoesNotHoldUpWritesOrItsEnd) {
    const std::uint32_t id = spawn_sh();
    ASSERT_TRUE(type_and_wait(id, "stty -echo; echo \"R:$((1 + 1)):E\"; kill -STOP $$", "R:2:E"));
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pty_write(sessions, caller, id, chunk).ok());
    // A stopped shell ignores its hang-up until killed; the session still ends.
    ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    EXPECT_TRUE(turn_main_loop_until([&] { return events->exits_of(id) == 1; }));
}

} // namespace
} // namespace tovik::terminal
