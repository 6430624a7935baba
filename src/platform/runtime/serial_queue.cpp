/*
 * Keeps jobs in order by letting at most one drain task at a time empty the queue, with draining_
 * under the mutex deciding who starts it.
 */
#include "platform/runtime/serial_queue.h"

#include "platform/runtime/task_panic.h"

namespace tovik::runtime {

void SerialQueue::push(Job job) {
    {
        std::scoped_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        // The drain already under way will find this job, and a second one could run it alongside
        // an earlier job.
        if (draining_)
            return;
        draining_ = true;
    }
    // The captured pointer keeps the queue alive until drain returns, even if the callers have let
    // go of it.
    runtime_.spawn_blocking([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain() {
    for (;;) {
        Job job;
        {
            std::scoped_lock lock(mutex_);
            if (jobs_.empty()) {
                // Cleared under the same lock that found the queue empty, so a push either lands
                // before this check and is run here, or sees false and starts a new drain.
                draining_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so other threads, and the job itself, can push meanwhile.
        run_reporting_panic(job);
    }
}

} // namespace tovik::runtime
