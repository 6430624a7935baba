// A time limit for a blocking GIO call: such a call waits in a main loop of its own, which
// nobody else can add a timer to, so a thread of its own keeps the time and cancels the call's
// cancellable once the limit has passed, unless the call ended first.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tovik::runtime {

class CancelAfter {
  public:
    // `cancellable` must outlive this. Without a thread for the timer it is cancelled at once:
    // the call could otherwise wait as long as D-Bus lets it.
    CancelAfter(GCancellable* cancellable, std::chrono::milliseconds limit) {
        try {
            timer_ = std::thread([this, cancellable, limit] {
                std::unique_lock lock(mutex_);
                if (!finished_changed_.wait_for(lock, limit, [this] { return finished_; }))
                    g_cancellable_cancel(cancellable);
            });
        } catch (const std::system_error&) {
            g_cancellable_cancel(cancellable);
        }
    }
    ~CancelAfter() {
        {
            std::scoped_lock lock(mutex_);
            finished_ = true;
        }
        finished_changed_.notify_all();
        if (timer_.joinable())
            timer_.join();
    }
    CancelAfter(const CancelAfter&) = delete;
    CancelAfter& operator=(const CancelAfter&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable finished_changed_;
    bool finished_ = false;
    std::thread timer_;
};

} // namespace tovik::runtime
