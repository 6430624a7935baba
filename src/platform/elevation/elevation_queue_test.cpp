#include "platform/elevation/elevation_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovik::elevation {
namespace {

// Runs that hold until let go, and the order they began and ended in.
class Gate {
  public:
    ElevationQueue::Run run(int number) {
        return [this, number] {
            std::unique_lock lock(mutex_);
            log_.push_back("begin " + std::to_string(number));
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_ > 0 || release_all_; });
            if (!release_all_)
                --released_;
            log_.push_back("end " + std::to_string(number));
            changed_.notify_all();
        };
    }
    void release_one() {
        std::scoped_lock lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    void release_all() {
        std::scoped_lock lock(mutex_);
        release_all_ = true;
        changed_.notify_all();
    }
    // Waits for the log to reach `size` entries; the bound only keeps a broken run from hanging.
    std::vector<std::string> log_of(std::size_t size) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return log_.size() >= size; });
        return log_;
    }

    std::vector<std::string> log_now() {
        std::scoped_lock lock(mutex_);
        return log_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
    int released_ = 0;
    bool release_all_ = false;
};

TEST(ElevationQueue, OneRunsAndAtMostFourWaitInOrder) {
    Gate gate;
    ElevationQueue queue;
    for (int number = 1; number <= 5; ++number)
        EXPECT_TRUE(queue.submit(gate.run(number))) << number;
    bool ran = false;
    EXPECT_FALSE(queue.submit([&ran] { ran = true; })) << "a fifth may not wait";
    EXPECT_EQ(gate.log_of(1), std::vector<std::string>{"begin 1"});
    EXPECT_FALSE(queue.submit([&ran] { ran = true; }));

    // One ended: one place is free again, and the next one begins only after it.
    gate.release_one();
    EXPECT_EQ(gate.log_of(3), (std::vector<std::string>{"begin 1", "end 1", "begin 2"}));
    EXPECT_TRUE(queue.submit(gate.run(6)));
    EXPECT_FALSE(queue.submit([&ran] { ran = true; }));
    gate.release_all();
    const std::vector<std::string> expected = {"begin 1", "end 1", "begin 2", "end 2",
                                               "begin 3", "end 3", "begin 4", "end 4",
                                               "begin 5", "end 5", "begin 6", "end 6"};
    EXPECT_EQ(gate.log_of(12), expected);
    EXPECT_FALSE(ran);
}

TEST(ElevationQueue, ARunThatThrowsEndsAloneAndTheNextRuns) {
    ElevationQueue queue;
    std::mutex mutex;
    std::condition_variable changed;
    bool second_ran = false;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(queue.submit([]() -> void { throw std::runtime_error("prompt broke"); }));
    EXPECT_TRUE(queue.submit([&] {
        std::scoped_lock lock(mutex);
        second_ran = true;
        changed.notify_all();
    }));
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return second_ran; });
    }
    EXPECT_TRUE(second_ran);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "task panicked: prompt broke\n");
}

TEST(ElevationQueue, EndingWaitsForTheRunningOneAndDropsTheWaiting) {
    Gate gate;
    auto dropped = std::make_shared<int>(0);
    std::weak_ptr<int> watch = dropped;
    std::optional<ElevationQueue> queue;
    queue.emplace();
    EXPECT_TRUE(queue->submit(gate.run(1)));
    EXPECT_TRUE(queue->submit([dropped, &gate] { gate.run(2)(); }));
    dropped.reset();
    EXPECT_EQ(gate.log_of(1), std::vector<std::string>{"begin 1"});
    std::thread releaser([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.release_one();
    });
    queue.reset();
    EXPECT_EQ(gate.log_now(), (std::vector<std::string>{"begin 1", "end 1"}));
    releaser.join();
    EXPECT_TRUE(watch.expired()) << "the waiting run is let go with the queue";
}

TEST(ElevationQueue, NoThreadUntilTheFirstRun) {
    // A queue in an edition that never elevates costs nothing.
    const auto threads = [] {
        std::size_t count = 0;
        std::error_code ignored;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator("/proc/self/task", ignored))
            ++count;
        return count;
    };
    const std::size_t before = threads();
    ElevationQueue queue;
    EXPECT_EQ(threads(), before);
}

} // namespace
} // namespace tovik::elevation
