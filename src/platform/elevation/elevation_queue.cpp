#include "platform/elevation/elevation_queue.h"

#include "platform/runtime/task_panic.h"

#include <utility>

namespace tovik::elevation {

ElevationQueue::~ElevationQueue() {
    std::deque<Run> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(waiting_);
    }
    wakeup_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool ElevationQueue::submit(Run run) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The run just taken from the queue counts as running, whether or not it has begun.
        if (stopping_ || waiting_.size() + (running_ ? 1 : 0) >= 1 + max_waiting)
            return false;
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
        waiting_.push_back(std::move(run));
    }
    wakeup_.notify_one();
    return true;
}

void ElevationQueue::loop() {
    for (;;) {
        Run run;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wakeup_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            run = std::move(waiting_.front());
            waiting_.pop_front();
            running_ = true;
        }
        runtime::run_reporting_panic(run);
        // What the run owned is let go before the next one may be queued in its place.
        run = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
}

} // namespace tovik::elevation
