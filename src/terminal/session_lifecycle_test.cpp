// How sessions end: "pty-exit" once and last, no child or fd left behind, output that a page
// cannot keep up with held back rather than piled up.
#include "platform/process/testing/resident_memory.h"
#include "terminal/testing/terminal_fixture.h"

#include <glib.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tovik::terminal {
namespace {

using testing::RecordingEvents;
using testing::TerminalFixture;
using testing::turn_main_loop_for;
using testing::turn_main_loop_until;

// The processes whose parent we are, living or zombie.
std::size_t our_children() {
    std::size_t children = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // A process can end between the open and the read, which an ifstream reports by throwing.
        std::string text;
        try {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            continue;
        }
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        if (close + 2 > text.size())
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        children += parent == ::getpid();
    }
    ::closedir(proc);
    return children;
}

std::size_t our_open_fds() {
    std::size_t fds = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(dir))
        fds += entry->d_name[0] != '.';
    ::closedir(dir);
    return fds - 1; // the directory being read
}

// What the fds are, for a failure message.
std::string fd_targets() {
    std::string out;
    DIR* dir = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(dir)) {
        char target[256] = {};
        std::string path = std::string("/proc/self/fd/") + entry->d_name;
        ::readlink(path.c_str(), target, sizeof target - 1);
        out += std::string(" ") + entry->d_name + "=" + target;
    }
    ::closedir(dir);
    return out;
}

using process::testing::resident_kib;

bool exit_is_once_and_last(const std::vector<testing::RecordedEvent>& mine) {
    int exits = 0;
    for (const auto& event : mine)
        exits += event.name == "pty-exit";
    return exits == 1 && mine.back().name == "pty-exit";
}

class SessionLifecycle : public TerminalFixture {
  protected:
    // A first cycle starts what lives for the whole run (the main context and its wake-up fd,
    // the blocking pool), so that the fds counted afterwards are the baseline.
    void start_what_lives_for_the_run(std::size_t& fds_before) {
        const std::uint32_t first = spawn_sh();
        ASSERT_TRUE(type_and_wait(first, "echo \"C:$((0 + 0)):E\"", "C:0:E"));
        ASSERT_TRUE(pty_kill(sessions, caller, first).ok());
        ASSERT_TRUE(turn_main_loop_until([] { return our_children() == 0; }));
        fds_before = our_open_fds();
    }
};

TEST_F(SessionLifecycle, PtyExitComesOnceAndLastHoweverTheSessionEnds) {
    // Killed by the page while the shell runs.
    const std::uint32_t killed = spawn_sh();
    ASSERT_TRUE(type_and_wait(killed, "echo \"K:$((2 * 3)):E\"", "K:6:E"));
    ASSERT_TRUE(pty_kill(sessions, caller, killed).ok());

    // Ended by itself: it stays registered until the page kills it.
    const std::uint32_t ended = spawn_sh();
    ASSERT_TRUE(pty_write(sessions, caller, ended, "exit 3\n").ok());
    ASSERT_TRUE(turn_main_loop_until([&] { return events->exits_of(ended) == 1; }));
    ASSERT_TRUE(pty_kill(sessions, caller, ended).ok());

    turn_main_loop_for(300);
    for (std::uint32_t id : {killed, ended}) {
        SCOPED_TRACE(id);
        const auto mine = events->events_of(id);
        ASSERT_FALSE(mine.empty());
        EXPECT_TRUE(exit_is_once_and_last(mine));
        EXPECT_EQ(mine.back().payload, nlohmann::json({{"id", id}}));
    }
}

TEST_F(SessionLifecycle, TwoHundredSpawnsAndKillsLeaveNoChildAndNoFd) {
    std::size_t fds_before = 0;
    ASSERT_NO_FATAL_FAILURE(start_what_lives_for_the_run(fds_before));

    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t id = spawn_sh();
        ASSERT_NE(id, 0u);
        ids.push_back(id);
        if (i % 2 == 0) { // half of them after some output
            ASSERT_TRUE(type_and_wait(id, "echo \"C:$((" + std::to_string(i) + " + 1)):E\"",
                                      "C:" + std::to_string(i + 1) + ":E"));
        }
        ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    }
    // No more fds than before: one that was still open then (a reaper's pidfd) may be closed by
    // now. A generous guard: on a loaded machine two hundred endings take a while to be reaped.
    EXPECT_TRUE(turn_main_loop_until(
        [&] { return our_children() == 0 && our_open_fds() <= fds_before; }, 120))
        << our_children() << " children, " << our_open_fds() << " fds (" << fds_before << " before)"
        << fd_targets();
    for (std::uint32_t id : ids)
        ASSERT_EQ(events->exits_of(id), 1) << id;
}

TEST_F(SessionLifecycle, SessionsThatEndByThemselvesLeaveNoZombieAndNoFd) {
    std::size_t fds_before = 0;
    ASSERT_NO_FATAL_FAILURE(start_what_lives_for_the_run(fds_before));

    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t id = spawn_sh();
        ASSERT_NE(id, 0u);
        ids.push_back(id);
        // The last output comes before the end.
        ASSERT_TRUE(pty_write(sessions, caller, id,
                              "echo \"L:$((" + std::to_string(i) + " + 1)):E\"; exit\n")
                        .ok());
    }
    // Still registered (the page has not killed them), yet reaped and released.
    EXPECT_TRUE(turn_main_loop_until(
        [&] { return our_children() == 0 && our_open_fds() <= fds_before; }, 60))
        << our_children() << " children, " << our_open_fds() << " fds (" << fds_before << " before)"
        << fd_targets();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        const auto mine = events->events_of(ids[i]);
        ASSERT_FALSE(mine.empty());
        EXPECT_TRUE(exit_is_once_and_last(mine));
        EXPECT_NE(events->text_of(ids[i]).find("L:" + std::to_string(i + 1) + ":E"),
                  std::string::npos);
    }
    EXPECT_EQ(sessions.lock().value()->sessions.size(), ids.size());
    // Input and sizes for a terminal that is gone get the system's text; the kill answers as ever.
    EXPECT_EQ(pty_write(sessions, caller, ids[0], "x").error().text(),
              "Input/output error (os error 5)");
    EXPECT_EQ(pty_resize(sessions, caller, ids[0], 80, 24).error().text(),
              "Input/output error (os error 5)");
    for (std::uint32_t id : ids)
        ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    EXPECT_TRUE(sessions.lock().value()->sessions.empty());
}

TEST_F(SessionLifecycle, ASessionBelongsToTheWebviewThatStartedIt) {
    const std::uint32_t id = spawn_sh();
    ASSERT_TRUE(type_and_wait(id, "stty -echo; echo \"S:$((1 + 1)):E\"", "S:2:E"));
    const std::string other = "private-1";
    EXPECT_EQ(pty_write(sessions, other, id, "echo \"O:$((3 + 4)):E\"\n").error().text(),
              "no such terminal");
    EXPECT_EQ(pty_resize(sessions, other, id, 80, 24).error().text(), "no such terminal");
    EXPECT_TRUE(pty_kill(sessions, other, id).ok()); // as for an unknown id: nothing happens
    // The owner's shell still runs and never got the other webview's line.
    ASSERT_TRUE(type_and_wait(id, "echo \"M:$((5 + 5)):E\"", "M:10:E"));
    EXPECT_EQ(events->text_of(id).find("O:7:E"), std::string::npos);
    EXPECT_EQ(events->exits_of(id), 0);
}

TEST_F(SessionLifecycle, AWebviewsDocumentEndingEndsItsSessionsOnly) {
    const std::uint32_t mine = spawn_sh();
    auto theirs = pty_spawn(sessions, "private-1", events, SpawnRequest{.shell = "/bin/sh"});
    ASSERT_TRUE(theirs.ok());
    const std::uint32_t their_id = (*theirs)["id"];
    const std::uint32_t also_theirs =
        (*pty_spawn(sessions, "private-1", events, SpawnRequest{.shell = "/bin/sh"}))["id"];

    end_sessions_of(sessions, "private-1");
    for (std::uint32_t id : {their_id, also_theirs})
        EXPECT_TRUE(exit_is_once_and_last(events->events_of(id))) << id;
    EXPECT_EQ(pty_write(sessions, "private-1", their_id, "x").error().text(), "no such terminal");
    EXPECT_TRUE(type_and_wait(mine, "echo \"K:$((2 + 2)):E\"", "K:4:E"));
    ASSERT_TRUE(pty_kill(sessions, caller, mine).ok());
    EXPECT_TRUE(turn_main_loop_until([] { return our_children() == 0; }));
}

TEST_F(SessionLifecycle, DroppingTheTableEndsEverySessionAtOnce) {
    auto table = std::make_unique<PtySessions>();
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        auto spawned = pty_spawn(*table, caller, events, SpawnRequest{.shell = "/bin/sh"});
        ASSERT_TRUE(spawned.ok());
        ids.push_back((*spawned)["id"]);
    }
    table.reset();
    // The readers were joined: each said its last word before the table was gone.
    for (std::uint32_t id : ids)
        EXPECT_TRUE(exit_is_once_and_last(events->events_of(id))) << "session " << id;
    EXPECT_TRUE(turn_main_loop_until([] { return our_children() == 0; }));
}

TEST_F(SessionLifecycle, OutputAPageCannotKeepUpWithIsHeldBackNotPiledUp) {
    auto slow_page = std::make_shared<RecordingEvents>(RecordingEvents::Delivery::Held);
    auto spawned = pty_spawn(sessions, caller, slow_page, SpawnRequest{.shell = "/bin/sh"});
    ASSERT_TRUE(spawned.ok());
    const std::uint32_t id = (*spawned)["id"];
    ASSERT_TRUE(pty_write(sessions, caller, id, "yes\n").ok());

    // Nothing delivered: the reader stops at the limit and waits.
    ASSERT_TRUE(turn_main_loop_until([&] { return slow_page->emitted() >= max_events_in_flight; }));
    turn_main_loop_for(300);
    EXPECT_EQ(slow_page->emitted(), max_events_in_flight);

    // A page that takes a few events at a time: the output flows, but never more than the limit
    // waits, and memory stays flat over five seconds of `yes`.
    const std::size_t resident_before = resident_kib();
    const guint pacer = g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            auto* page = static_cast<RecordingEvents*>(data);
            page->release(4);
            page->forget_payloads();
            return G_SOURCE_CONTINUE;
        },
        slow_page.get());
    turn_main_loop_for(5000);
    g_source_remove(pacer);
    EXPECT_GT(slow_page->emitted(), 2 * max_events_in_flight) << "the reader never went on";
    EXPECT_LE(slow_page->max_undelivered(), max_events_in_flight);
    EXPECT_LT(resident_kib(), resident_before + 64 * 1024);

    ASSERT_TRUE(pty_kill(sessions, caller, id).ok());
    const auto mine = slow_page->events_of(id);
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine.back().name, "pty-exit");
    slow_page->deliver_on_main_loop();
}

} // namespace
} // namespace tovik::terminal
