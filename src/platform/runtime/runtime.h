// The async runtime: two thread pools and a way to move a task's blocking part off the workers.
//
// Workers (hardware_concurrency clamped to 2..8) run short, non-blocking tasks from one shared
// FIFO queue. The blocking pool runs tasks that may wait (file and process I/O, child waits,
// locks held by others): it starts a thread whenever a task would otherwise queue behind busy
// ones, up to 64, and a thread idle for about 10 s ends, so the pool costs nothing when quiet.
//
// A task that must wait and then go on, without keeping a worker while it waits, is split in two
// with spawn_blocking_then: the blocking part runs on the blocking pool, and its result is moved
// into the continuation, which is queued on the workers as a new task. Nothing waits on a
// worker, so the workers can never all be stuck waiting for one another.
//
// A task that throws ends alone: "task panicked: <what>" goes to standard error and its thread
// takes the next task. In spawn_blocking_then, a blocking part that throws drops its continuation.
//
// Stopping (the destructor): tasks already running finish, tasks still queued are dropped without
// running, and every thread is joined. Tasks spawned while stopping are dropped. The destructor
// must not run on one of the runtime's own threads.
#pragma once

#include "platform/runtime/unique_function.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovik::runtime {

struct RuntimeOptions {
    std::size_t worker_threads = 0; // 0: hardware_concurrency clamped to 2..8
    std::size_t max_blocking_threads = 64;
    std::uint32_t blocking_idle_timeout_ms = 10000;
};

class Runtime {
  public:
    using Task = UniqueFunction<void()>;

    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The process-wide runtime, started on first use and stopped at exit.
    static Runtime& global();

    void spawn(Task task);
    void spawn_blocking(Task task);

    // Runs `blocking()` on the blocking pool, then `continuation(result)` (or `continuation()`
    // when `blocking` returns void) on a worker.
    template <class Blocking, class Continuation>
    void spawn_blocking_then(Blocking blocking, Continuation continuation);

    // True on this runtime's worker threads (not its blocking threads).
    bool on_worker_thread() const;
    std::size_t worker_count() const { return workers_.size(); }
    // The blocking threads alive now, busy or idle.
    std::size_t blocking_thread_count() const;

  private:
    void worker_loop();
    void blocking_loop(std::list<std::thread>::iterator self);

    // Workers.
    std::mutex worker_mutex_;
    std::condition_variable worker_wakeup_;
    std::deque<Task> worker_queue_;
    bool workers_stopping_ = false;
    std::vector<std::thread> workers_;

    // Blocking pool. A thread that ends when idle moves itself from `blocking_threads_` to
    // `exited_blocking_threads_`; whoever takes the lock next joins it.
    const std::size_t max_blocking_threads_;
    const std::uint32_t blocking_idle_timeout_ms_;
    mutable std::mutex blocking_mutex_;
    std::condition_variable blocking_wakeup_;
    std::deque<Task> blocking_queue_;
    std::size_t idle_blocking_threads_ = 0;
    bool blocking_stopping_ = false;
    std::list<std::thread> blocking_threads_;
    std::list<std::thread> exited_blocking_threads_;
};

template <class Blocking, class Continuation>
void Runtime::spawn_blocking_then(Blocking blocking, Continuation continuation) {
    spawn_blocking(
        [this, blocking = std::move(blocking), continuation = std::move(continuation)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Blocking&>>) {
                blocking();
                spawn([continuation = std::move(continuation)]() mutable { continuation(); });
            } else {
                auto value = blocking();
                spawn([continuation = std::move(continuation), value = std::move(value)]() mutable {
                    continuation(std::move(value));
                });
            }
        });
}

} // namespace tovik::runtime
