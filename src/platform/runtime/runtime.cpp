/*
 * Runs tasks on two separate pools, each with its own mutex, condition variable and queue. The
 * workers are started by the constructor and stay until the destructor, while blocking threads are
 * started by spawn_blocking and end themselves after idling. Tasks run with no pool lock held, so
 * a task may spawn further tasks on either pool. The destructor stops and joins the workers before
 * it stops the blocking pool, and from then on a blocking task that spawns a continuation has it
 * dropped.
 */
#include "platform/runtime/runtime.h"

#include "platform/runtime/task_panic.h"

#include <algorithm>
#include <chrono>

namespace tovik::runtime {

namespace {

// Set once by each worker and left null on other threads, blocking threads included. It holds the
// runtime's address rather than a flag, so a worker of one runtime does not count as a worker of
// another.
thread_local const Runtime* current_worker_runtime = nullptr;

std::size_t worker_threads_for(std::size_t requested) {
    if (requested != 0)
        return requested;
    // hardware_concurrency may return 0 when the number is unknown, which gives 2 here; 16 gives
    // 8. An explicit request skips the clamp, so a single worker is possible.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

} // namespace

// The blocking limit is raised to at least 1, since with 0 no thread would ever take a blocking
// task. Workers start in the body, when every member they use has been initialised.
Runtime::Runtime(RuntimeOptions options)
    : max_blocking_threads_(std::max<std::size_t>(options.max_blocking_threads, 1)),
      blocking_idle_timeout_ms_(options.blocking_idle_timeout_ms) {
    const std::size_t count = worker_threads_for(options.worker_threads);
    workers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        workers_.emplace_back([this] { worker_loop(); });
}

Runtime::~Runtime() {
    {
        // The flag changes under the mutex so that a worker cannot test it, miss the notification
        // and then sleep for good.
        std::lock_guard<std::mutex> lock(worker_mutex_);
        workers_stopping_ = true;
    }
    worker_wakeup_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();

    // Blocking threads are taken out under the same lock that sets the flag, so none of them
    // moves itself between the lists afterwards.
    std::list<std::thread> to_join;
    {
        std::lock_guard<std::mutex> lock(blocking_mutex_);
        blocking_stopping_ = true;
        to_join.splice(to_join.end(), blocking_threads_);
        to_join.splice(to_join.end(), exited_blocking_threads_);
    }
    blocking_wakeup_.notify_all();
    // Joined without the lock, because a thread needs blocking_mutex_ to wake from its wait or to
    // come back from a task.
    for (std::thread& thread : to_join)
        thread.join();
}

Runtime& Runtime::global() {
    static Runtime runtime;
    return runtime;
}

void Runtime::spawn(Task task) {
    {
        std::lock_guard<std::mutex> lock(worker_mutex_);
        // The dropped task is destroyed after the lock is released, so a destructor in its
        // captures may call spawn again.
        if (workers_stopping_)
            return;
        worker_queue_.push_back(std::move(task));
    }
    worker_wakeup_.notify_one();
}

void Runtime::spawn_blocking(Task task) {
    std::list<std::thread> to_join;
    {
        std::lock_guard<std::mutex> lock(blocking_mutex_);
        if (blocking_stopping_)
            return;
        blocking_queue_.push_back(std::move(task));
        to_join.splice(to_join.end(), exited_blocking_threads_);
        // The queue already counts the new task, and a notified thread still counts as idle until
        // it gets the lock back. With one idle thread and two quick calls, the first sees 1 > 1
        // and only notifies, while the second sees 2 > 1 and starts a thread.
        if (blocking_queue_.size() > idle_blocking_threads_ &&
            blocking_threads_.size() < max_blocking_threads_) {
            // The list element comes first so that the thread can be given its own position. The
            // new thread begins by taking blocking_mutex_, so it cannot touch the element before
            // the assignment below is done.
            blocking_threads_.emplace_back();
            const auto self = std::prev(blocking_threads_.end());
            try {
                *self = std::thread([this, self] { blocking_loop(self); });
            } catch (...) {
                // No thread to be had: the task waits for one of the threads already there.
                blocking_threads_.erase(self);
            }
        } else {
            // At the thread limit there may be nobody waiting to hear this; the task is still
            // found, because a busy thread looks at the queue again before it idles.
            blocking_wakeup_.notify_one();
        }
    }
    for (std::thread& thread : to_join)
        thread.join();
}

bool Runtime::on_worker_thread() const {
    return current_worker_runtime == this;
}

// A thread that timed out is no longer counted, even if it has not been joined yet.
std::size_t Runtime::blocking_thread_count() const {
    std::lock_guard<std::mutex> lock(blocking_mutex_);
    return blocking_threads_.size();
}

void Runtime::worker_loop() {
    current_worker_runtime = this;
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(worker_mutex_);
            worker_wakeup_.wait(lock, [&] { return workers_stopping_ || !worker_queue_.empty(); });
            // Tested before the queue is looked at, which is what drops the tasks still queued at
            // shutdown.
            if (workers_stopping_)
                return;
            task = std::move(worker_queue_.front());
            worker_queue_.pop_front();
        }
        run_reporting_panic(task);
    }
}

// `self` must be this thread's own element in blocking_threads_. The lock is held throughout,
// except while a task runs or is destroyed and during the wait.
void Runtime::blocking_loop(std::list<std::thread>::iterator self) {
    const auto idle_timeout = std::chrono::milliseconds(blocking_idle_timeout_ms_);
    std::unique_lock<std::mutex> lock(blocking_mutex_);
    for (;;) {
        if (blocking_stopping_)
            return;
        if (!blocking_queue_.empty()) {
            Task task = std::move(blocking_queue_.front());
            blocking_queue_.pop_front();
            lock.unlock();
            run_reporting_panic(task);
            // Destroyed unlocked: what the task captured may spawn again from its destructor.
            task = nullptr;
            lock.lock();
            continue;
        }
        ++idle_blocking_threads_;
        const bool woken = blocking_wakeup_.wait_for(
            lock, idle_timeout, [&] { return blocking_stopping_ || !blocking_queue_.empty(); });
        --idle_blocking_threads_;
        // False means that the time ran out with no task queued and no stop requested. The lock is
        // held from that check through the splice, so the next spawn_blocking no longer counts
        // this thread.
        if (!woken) {
            // A thread cannot join itself, so it leaves its handle for the next spawn_blocking or
            // the destructor. Splicing relinks the list node, so `self` stays valid.
            exited_blocking_threads_.splice(exited_blocking_threads_.end(), blocking_threads_,
                                            self);
            return;
        }
    }
}

} // namespace tovik::runtime
