#include "platform/runtime/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tovik::runtime {
namespace {

// Jobs pushed from many threads at once, each sleeping a little: none overlaps another, each
// thread's jobs run in the order it pushed them, and one that throws stops nothing.
TEST(SerialQueue, JobsRunOneAtATimeInTheOrderTheyCame) {
    Runtime runtime;
    auto queue = SerialQueue::create(runtime);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::vector<std::vector<int>> seen(4);
    std::promise<void> all_done;
    std::atomic<int> left{4 * 25};
    std::vector<std::thread> pushers;
    for (int t = 0; t < 4; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                queue->push([&, t, i] {
                    if (running.fetch_add(1) != 0)
                        overlapped = true;
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    {
                        std::scoped_lock lock(mutex);
                        seen[t].push_back(i);
                    }
                    running.fetch_sub(1);
                    if (left.fetch_sub(1) == 1)
                        all_done.set_value();
                    if (i == 3)
                        throw std::runtime_error("job failed");
                });
        });
    for (auto& pusher : pushers)
        pusher.join();
    auto done = all_done.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(overlapped);
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), 25u);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

// A queue that went idle starts again for the next job, and holds no blocking thread meanwhile.
TEST(SerialQueue, AnIdleQueueStartsAgain) {
    Runtime runtime({.blocking_idle_timeout_ms = 50});
    auto queue = SerialQueue::create(runtime);
    for (int round = 0; round < 3; ++round) {
        std::promise<int> ran;
        queue->push([&] { ran.set_value(round); });
        auto value = ran.get_future();
        ASSERT_EQ(value.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(value.get(), round);
        for (int i = 0; i < 200 && runtime.blocking_thread_count() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(runtime.blocking_thread_count(), 0u);
    }
}

} // namespace
} // namespace tovik::runtime
