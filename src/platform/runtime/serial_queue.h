// Jobs that must not overlap and must run in the order they came: a queue whose jobs run one at a
// time on the runtime's blocking pool. No thread waits for its turn: a job that finishes starts
// the next one on the same thread, and the queue holds no thread while it is empty.
#pragma once

#include "platform/runtime/runtime.h"

#include <deque>
#include <memory>
#include <mutex>

namespace tovik::runtime {

class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
  public:
    using Job = Runtime::Task;

    // Made only as a shared value: a running job keeps its queue alive.
    static std::shared_ptr<SerialQueue> create(Runtime& runtime = Runtime::global()) {
        return std::shared_ptr<SerialQueue>(new SerialQueue(runtime));
    }

    // Runs `job` after every job pushed before it. Any thread. A job that throws is reported as
    // the runtime reports a task that throws, and the next job still runs.
    void push(Job job);

  private:
    explicit SerialQueue(Runtime& runtime) : runtime_(runtime) {}
    void drain();

    Runtime& runtime_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
    bool draining_ = false;
};

} // namespace tovik::runtime
