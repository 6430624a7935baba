/*
 * Exercises both pools through the public interface: concurrency, exceptions, growth and shrinking
 * of the blocking pool, continuations and shutdown. Latches make tasks wait for one another, so a
 * test can finish only if enough threads run at the same time. Promises and atomics carry results
 * back to the test's thread. Waits for completion mostly go through the two finishes helpers,
 * which give up after about 60 seconds.
 */
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tovik::runtime {
namespace {

// A guard against a hang, not a speed check: a task that never ran fails the test instead of
// blocking the suite.
template <class T> bool finishes(std::future<T>& future) {
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// std::latch has no timed wait, so this polls: 6000 tries 10 ms apart make about 60 seconds.
// try_wait may fail spuriously even at zero, which a later try makes good.
bool finishes(std::latch& latch) {
    for (int attempt = 0; attempt < 6000; ++attempt) {
        if (latch.try_wait())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return latch.try_wait();
}

// The search resumes one character after each match's start, so overlapping matches count too:
// "aa" occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(RuntimeTest, WorkerCountIsClampedAndTasksRunConcurrently) {
    Runtime runtime;
    EXPECT_GE(runtime.worker_count(), 2u);
    EXPECT_LE(runtime.worker_count(), 8u);

    // Each task waits for the other: only two tasks running at once can finish.
    std::latch both_running(2);
    std::latch done(2);
    for (int i = 0; i < 2; ++i)
        runtime.spawn([&] {
            // Counts this task in and holds its worker until the other task arrives, so one worker
            // taking the tasks in turn would never get past here.
            both_running.arrive_and_wait();
            done.count_down();
        });
    EXPECT_TRUE(finishes(done));
}

TEST(RuntimeTest, ThrowingTaskEndsAloneWithOneLineAndLaterTasksRun) {
    ::testing::internal::CaptureStderr();
    std::atomic<int> later_ran{0};
    {
        // One worker, so the later tasks must run on the very thread whose task threw.
        Runtime runtime(RuntimeOptions{.worker_threads = 1});
        runtime.spawn([] { throw std::runtime_error("boom"); });
        // An int is not a std::exception and has no what(), so this covers the "unknown exception"
        // report.
        runtime.spawn([] { throw 42; });
        runtime.spawn_blocking([] { throw std::logic_error("blocking boom"); });
        std::promise<void> all_ran;
        auto all_ran_future = all_ran.get_future();
        for (int i = 0; i < 10; ++i)
            runtime.spawn([&] {
                // The atomic increment returns a different value to each task, so exactly one sees
                // 10; a second set_value would throw.
                if (++later_ran == 10)
                    all_ran.set_value();
            });
        EXPECT_TRUE(finishes(all_ran_future));
        std::promise<void> blocking_ran;
        auto blocking_ran_future = blocking_ran.get_future();
        // Blocking tasks are taken in the order they were queued, so once this one has run, the
        // throwing one has at least started. The destructor at the end of the block then waits for
        // its report.
        runtime.spawn_blocking([&] { blocking_ran.set_value(); });
        EXPECT_TRUE(finishes(blocking_ran_future));
    }
    // The runtime is joined, so every report has been written.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(later_ran, 10);
    EXPECT_EQ(count_of(errors, "task panicked: boom\n"), 1u) << errors;
    EXPECT_EQ(count_of(errors, "task panicked: unknown exception\n"), 1u) << errors;
    EXPECT_EQ(count_of(errors, "task panicked: blocking boom\n"), 1u) << errors;
    // Three line ends for three throwing tasks: nothing else was written, and no report took more
    // than one line.
    EXPECT_EQ(count_of(errors, "\n"), 3u) << errors;
}

TEST(RuntimeTest, BlockingPoolGrowsPastTheWorkers) {
    Runtime runtime(RuntimeOptions{.worker_threads = 2});
    constexpr int tasks = 20;
    // All 20 tasks must be waiting at once before any can go on, so the pool needs 20 threads
    // although there are 2 workers.
    std::latch all_waiting(tasks);
    std::latch done(tasks);
    for (int i = 0; i < tasks; ++i)
        runtime.spawn_blocking([&] {
            all_waiting.arrive_and_wait();
            done.count_down();
        });
    EXPECT_TRUE(finishes(done));
    // The threads stay for the default idle timeout of 10 seconds, so they are still counted just
    // after the tasks end.
    EXPECT_GE(runtime.blocking_thread_count(), static_cast<std::size_t>(tasks));
}

// With 30 tasks and at most 3 threads, tasks that find the pool full stay queued until a thread
// finishes its current one.
TEST(RuntimeTest, BlockingPoolStopsAtItsLimitAndStillRunsEverything) {
    Runtime runtime(RuntimeOptions{.worker_threads = 2, .max_blocking_threads = 3});
    std::atomic<int> ran{0};
    std::latch done(30);
    for (int i = 0; i < 30; ++i)
        runtime.spawn_blocking([&] {
            ++ran;
            done.count_down();
        });
    EXPECT_TRUE(finishes(done));
    EXPECT_EQ(ran, 30);
    EXPECT_LE(runtime.blocking_thread_count(), 3u);
}

TEST(RuntimeTest, IdleBlockingThreadsEndAndComeBackOnDemand) {
    // A 20 ms idle timeout lets the threads end during the test instead of after the default 10
    // seconds.
    Runtime runtime(RuntimeOptions{.worker_threads = 2, .blocking_idle_timeout_ms = 20});
    // Holds each task until all three run, so the pool really has three threads that must end
    // later.
    std::latch together(3);
    std::latch done(3);
    for (int i = 0; i < 3; ++i)
        runtime.spawn_blocking([&] {
            together.arrive_and_wait();
            done.count_down();
        });
    ASSERT_TRUE(finishes(done));
    bool all_ended = false;
    for (int attempt = 0; attempt < 6000 && !all_ended; ++attempt) {
        // The count reaches 0 as the threads take themselves off the live list, before anyone
        // joins them.
        all_ended = runtime.blocking_thread_count() == 0;
        if (!all_ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(all_ended);

    std::promise<int> again;
    auto again_future = again.get_future();
    // With no thread left, one queued task exceeds zero idle threads, so this call starts a new
    // thread. It also joins those that ended.
    runtime.spawn_blocking([&] { again.set_value(7); });
    ASSERT_TRUE(finishes(again_future));
    EXPECT_EQ(again_future.get(), 7);
}

TEST(RuntimeTest, BlockingThenDeliversItsValueWithoutHoldingAWorker) {
    // Exactly as many workers as the tasks that meet below, so a single worker held by the
    // blocking part would keep them from meeting.
    Runtime runtime(RuntimeOptions{.worker_threads = 2});
    std::promise<void> release;
    // Shared so that the blocking part can hold a copy of its own.
    std::shared_future<void> released = release.get_future().share();
    struct Outcome {
        std::string value;
        bool blocking_part_on_worker;
        bool continuation_on_worker;
    };
    std::promise<Outcome> outcome;
    auto outcome_future = outcome.get_future();
    // Starts as true, the failing value, so the check below passes only if the blocking part
    // stored false.
    std::atomic<bool> blocking_on_worker{true};

    runtime.spawn([&] {
        runtime.spawn_blocking_then(
            [&, released] {
                blocking_on_worker = runtime.on_worker_thread();
                released.wait();
                return std::string("from the blocking part");
            },
            [&](std::string value) {
                // Both thread checks travel with the value through the promise, so the test reads
                // them after the continuation has set them.
                outcome.set_value(
                    {std::move(value), blocking_on_worker.load(), runtime.on_worker_thread()});
            });
    });

    // While the blocking part waits, both workers must be free to meet here.
    std::latch both_workers(2);
    std::latch met(2);
    for (int i = 0; i < 2; ++i)
        runtime.spawn([&] {
            both_workers.arrive_and_wait();
            met.count_down();
        });
    EXPECT_TRUE(finishes(met));
    // Released only after the meeting, so the blocking part cannot have finished before both
    // workers were shown to be free.
    release.set_value();

    ASSERT_TRUE(finishes(outcome_future));
    const Outcome result = outcome_future.get();
    EXPECT_EQ(result.value, "from the blocking part");
    EXPECT_FALSE(result.blocking_part_on_worker);
    EXPECT_TRUE(result.continuation_on_worker);
}

// A unique_ptr cannot be copied, so the first half works only if the result is moved all the way:
// 41 is carried over and the continuation makes it 42.
TEST(RuntimeTest, BlockingThenCarriesMoveOnlyAndVoidResults) {
    Runtime runtime;
    std::promise<int> moved;
    auto moved_future = moved.get_future();
    runtime.spawn_blocking_then([] { return std::make_unique<int>(41); },
                                [&](std::unique_ptr<int> value) { moved.set_value(*value + 1); });
    ASSERT_TRUE(finishes(moved_future));
    EXPECT_EQ(moved_future.get(), 42);

    std::atomic<bool> first_part_ran{false};
    std::promise<bool> after_void;
    auto after_void_future = after_void.get_future();
    // The continuation reads the flag that the blocking part sets, so true shows that the void
    // form also keeps the order.
    runtime.spawn_blocking_then([&] { first_part_ran = true; },
                                [&] { after_void.set_value(first_part_ran.load()); });
    ASSERT_TRUE(finishes(after_void_future));
    EXPECT_TRUE(after_void_future.get());
}

TEST(RuntimeTest, DestructorWaitsForRunningTasks) {
    std::atomic<bool> finished{false};
    // Makes sure that the task is running before the runtime is destroyed; one still queued would
    // be dropped and never set the flag.
    std::latch started(1);
    {
        Runtime runtime;
        runtime.spawn_blocking([&] {
            started.count_down();
            // Gives the destructor time to begin while the task is still busy, so a destructor
            // that did not wait would leave the flag false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        started.wait();
    }
    EXPECT_TRUE(finished);
}

TEST(RuntimeTest, GlobalIsOneRuntimeThatRunsTasks) {
    Runtime& runtime = Runtime::global();
    // Both calls must return the same address, since a second runtime would have workers of its
    // own.
    EXPECT_EQ(&runtime, &Runtime::global());
    std::promise<bool> ran;
    auto ran_future = ran.get_future();
    runtime.spawn([&] { ran.set_value(Runtime::global().on_worker_thread()); });
    ASSERT_TRUE(finishes(ran_future));
    EXPECT_TRUE(ran_future.get());
    // The test's own thread uses the global runtime but is not one of its workers.
    EXPECT_FALSE(runtime.on_worker_thread());
}

} // namespace
} // namespace tovik::runtime
