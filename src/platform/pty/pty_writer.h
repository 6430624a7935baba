// Input for a pseudo terminal from the main thread that never blocks it. A program that does not
// read (busy, or stopped) leaves its terminal's input buffer full after a few kilobytes; waiting
// for room there would freeze the whole application.
#pragma once

#include "common/result.h"
#include "platform/pty/main_loop_fd_watch.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace tovik::pty {

class PtyWriter {
  public:
    // `master_fd` is non-blocking and must outlive the writer. Main thread only.
    explicit PtyWriter(int master_fd) : fd_(master_fd) {}
    PtyWriter(const PtyWriter&) = delete;
    PtyWriter& operator=(const PtyWriter&) = delete;
    // Drops whatever is still queued.
    ~PtyWriter() = default;

    // Tries the bytes once at once when nothing is queued, and queues what the terminal cannot
    // take yet behind everything written before, so keystrokes keep their order; a watch on the
    // main loop feeds the queue in as room appears. Fails with the system's text only when the
    // first attempt fails outright (the program is gone).
    Result<void> write(std::string_view bytes);

    std::size_t queued_bytes() const { return queued_bytes_; }

  private:
    // Writes from the queue until it is empty or the terminal is full; false on a hard failure.
    bool drain();
    WatchNext on_ready(FdState state);
    void drop_queue();

    int fd_;
    std::deque<std::string> queue_;
    std::size_t front_offset_ = 0; // bytes of queue_.front() already written
    std::size_t queued_bytes_ = 0;
    std::unique_ptr<MainLoopFdWatch> watch_;
};

} // namespace tovik::pty
