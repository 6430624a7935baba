// Input that never blocks the main loop, against real ptys and real programs.
#include "platform/process/testing/temp_dir.h"
#include "platform/pty/pseudo_terminal.h"
#include "platform/pty/pty_writer.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

extern char** environ;

namespace tovik::pty {
namespace {

std::vector<std::string> our_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Collects a terminal's output on a thread of its own, as the application's reader does.
class OutputCollector {
  public:
    explicit OutputCollector(PtyReader reader) : reader_(std::move(reader)) {
        thread_ = std::thread([this] {
            char buffer[16384];
            for (;;) {
                PtyReader::Read read = reader_.read(buffer);
                if (read.outcome != PtyReader::Outcome::Data)
                    break;
                std::scoped_lock lock(mutex_);
                output_.append(buffer, read.size);
            }
        });
    }
    ~OutputCollector() {
        reader_.waker()->wake();
        thread_.join();
    }
    std::string output() const {
        std::scoped_lock lock(mutex_);
        return output_;
    }

  private:
    PtyReader reader_;
    mutable std::mutex mutex_;
    std::string output_;
    std::thread thread_;
};

// Turns the default main context until `done` holds; false when a generous hang guard ran out.
bool turn_main_loop_until(const std::function<bool()>& done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Printable and numbered, so a lost, doubled or reordered line shows.
std::string numbered_lines(std::size_t bytes) {
    std::string text;
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        std::string number = std::to_string(line);
        text += std::string(8 - number.size(), '0') + number + ' ' +
                std::string(54, 'a' + line % 26) + '\n';
    }
    text.resize(bytes);
    return text;
}

struct Started {
    PseudoTerminal terminal;
    PtyChild child;
};

Started start(const std::string& script) {
    auto terminal = PseudoTerminal::open({24, 80});
    EXPECT_TRUE(terminal.ok());
    auto child =
        terminal->start(PtyCommand{"/bin/sh", {"-c", script}, our_environment(), std::nullopt});
    EXPECT_TRUE(child.ok()) << child.error().text();
    return Started{std::move(terminal).value(), std::move(child).value()};
}

TEST(PtyWriter, QueuesWhatTheProgramCannotTakeYetAndFeedsItInOrder) {
    process::testing::TempDir dir;
    const std::string file = dir.path() + "/received";
    const std::string sent = numbered_lines(1 << 20);
    // Raw, so the bytes reach the program exactly as sent; it waits before reading any.
    Started started = start("stty raw -echo; echo ready; sleep 1; head -c " +
                            std::to_string(sent.size()) + " > " + file + "; echo done");
    auto reader = started.terminal.open_reader();
    ASSERT_TRUE(reader.ok());
    OutputCollector output(std::move(reader).value());
    ASSERT_TRUE(
        turn_main_loop_until([&] { return output.output().find("ready") != std::string::npos; }));

    PtyWriter writer(started.terminal.master_fd());
    ASSERT_TRUE(writer.write(std::string_view(sent).substr(0, 1000)).ok());
    ASSERT_TRUE(writer.write("").ok());
    ASSERT_TRUE(writer.write(std::string_view(sent).substr(1000)).ok());
    EXPECT_GT(writer.queued_bytes(), 0u) << "a pty cannot take a whole MiB at once";

    ASSERT_TRUE(
        turn_main_loop_until([&] { return output.output().find("done") != std::string::npos; }));
    EXPECT_EQ(writer.queued_bytes(), 0u);
    std::ifstream in(file, std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the input arrived out of order";
    started.child.hang_up();
    EXPECT_TRUE(started.child.finish(5000).ok());
}

// The state letter of /proc/<pid>/stat ('T' for stopped), or 0.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

TEST(PtyWriter, AStoppedProgramNeitherBlocksTheWriterNorKeepsTheQueueAfterHangUp) {
    Started started = start("stty -echo; echo ready; kill -STOP $$");
    auto reader = started.terminal.open_reader();
    ASSERT_TRUE(reader.ok());
    OutputCollector output(std::move(reader).value());
    ASSERT_TRUE(
        turn_main_loop_until([&] { return output.output().find("ready") != std::string::npos; }));
    // "ready" comes just before the stop: on a busy machine the shell could still be reading.
    ASSERT_TRUE(turn_main_loop_until([&] { return process_state(started.child.pid()) == 'T'; }));

    PtyWriter writer(started.terminal.master_fd());
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(writer.write(chunk).ok());
    EXPECT_GT(writer.queued_bytes(), 0u);
    // The stopped program never reads; killing it hangs up the terminal, and the queue is dropped
    // rather than retried for ever.
    started.child.hang_up();
    ASSERT_TRUE(started.child.finish(100).ok());
    EXPECT_TRUE(turn_main_loop_until([&] { return writer.queued_bytes() == 0; }));
}

} // namespace
} // namespace tovik::pty
