// Elevated runs, one at a time, on a thread of their own.
//
// An elevated run waits for a person at the authentication prompt, for as long as they take. Held
// on a thread of the async runtime, each waiting prompt is one worker fewer for every other
// command, so the runs wait here instead. One runs at a time, since a second prompt on top of the
// first helps nobody, and only a few may wait behind it: a page that keeps asking is refused
// rather than queued without end.
#pragma once

#include "platform/runtime/unique_function.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace tovik::elevation {

class ElevationQueue {
  public:
    using Run = runtime::UniqueFunction<void()>;

    // How many runs may wait behind the one running.
    static constexpr std::size_t max_waiting = 4;

    ElevationQueue() = default;
    // The run under way ends first; runs still waiting are dropped without running.
    ~ElevationQueue();
    ElevationQueue(const ElevationQueue&) = delete;
    ElevationQueue& operator=(const ElevationQueue&) = delete;

    // Queues `run` for the elevation thread, which starts with the first run. False, with `run`
    // dropped unrun, when max_waiting runs already wait. A run that throws ends alone, reported
    // like a task of the runtime.
    bool submit(Run run);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<Run> waiting_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tovik::elevation
