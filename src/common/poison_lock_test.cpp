/*
 * Drives the lock through plain use, exceptions, guard moves and contention between threads, then
 * checks whether it is free, busy or poisoned. Where a guard's scope ends matters in these tests,
 * because the mutex is released, and poisoning decided, when the last owning guard is destroyed.
 * Busy and poisoned are told apart by the error text alone.
 */
#include "common/poison_lock.h"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

TEST(PoisonLockTest, NormalUseKeepsStateAndNeverPoisons) {
    PoisonLock<std::vector<int>> lock;
    for (int i = 0; i < 3; ++i) {
        auto guard = lock.lock();
        ASSERT_TRUE(guard.ok());
        (*guard)->push_back(i);
    }
    auto guard = lock.lock();
    ASSERT_TRUE(guard.ok());
    EXPECT_EQ(**guard, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(lock.is_poisoned());
}

TEST(PoisonLockTest, ThrowWhileHeldPoisonsForGood) {
    PoisonLock<int> lock(1);
    try {
        auto guard = lock.lock();
        ASSERT_TRUE(guard.ok());
        **guard = 2;
        // Unwinding destroys the guard with one uncaught exception against zero when it was taken;
        // 1 > 0 sets the flag.
        throw std::runtime_error("half done");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.is_poisoned());
    // The second round shows that a refused call neither clears the flag nor leaves the mutex
    // held.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        auto again = lock.lock("settings store poisoned");
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error().text(), "settings store poisoned");
        auto tried = lock.try_lock();
        ASSERT_FALSE(tried.ok());
        EXPECT_EQ(tried.error().text(), "state poisoned");
    }
}

TEST(PoisonLockTest, ExceptionCaughtBeforeTheGuardEndsDoesNotPoison) {
    PoisonLock<int> lock;
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard.ok());
        // The handler ends inside the guard's scope, so the uncaught count is back at zero when
        // the guard is released.
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_FALSE(lock.is_poisoned());
}

// Locks in its destructor, so the guard starts and ends while another exception unwinds: the count
// is 1 both times, and 1 > 1 is false.
struct LocksInDestructor {
    PoisonLock<int>& lock;
    ~LocksInDestructor() {
        auto guard = lock.lock();
        if (guard.ok())
            **guard += 1;
    }
};

TEST(PoisonLockTest, GuardTakenDuringUnwindingOfAnotherExceptionDoesNotPoison) {
    PoisonLock<int> lock;
    try {
        LocksInDestructor user{lock};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lock.is_poisoned());
    auto guard = lock.lock();
    ASSERT_TRUE(guard.ok());
    EXPECT_EQ(**guard, 1);
}

// std::mutex may not be tried again by the thread that holds it, so another thread asks.
bool busy_from_another_thread(PoisonLock<int>& lock) {
    bool busy = false;
    std::thread([&] {
        auto tried = lock.try_lock();
        busy = !tried.ok() && tried.error().text() == "busy";
    }).join();
    return busy;
}

TEST(PoisonLockTest, MovedGuardKeepsTheLockUntilItsLastOwnerEnds) {
    PoisonLock<int> lock;
    auto first = lock.lock();
    ASSERT_TRUE(first.ok());
    // The guard left inside `first` has no owner after the move, so its destruction unlocks
    // nothing.
    PoisonLock<int>::Guard moved = std::move(first).value();
    EXPECT_TRUE(busy_from_another_thread(lock));
    {
        PoisonLock<int>::Guard last = std::move(moved);
        *last = 5;
        EXPECT_TRUE(busy_from_another_thread(lock));
    }
    EXPECT_FALSE(busy_from_another_thread(lock));
    auto after = lock.try_lock();
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(**after, 5);
}

TEST(PoisonLockTest, TryLockIsBusyWhileAnotherThreadHoldsIt) {
    PoisonLock<int> lock;
    // `held` stops this thread from trying before the worker has the lock; `release` keeps the
    // worker's guard alive until the busy answer is checked.
    std::latch held(1);
    std::latch release(1);
    std::thread holder([&] {
        auto guard = lock.lock();
        held.count_down();
        release.wait();
    });
    held.wait();
    auto busy = lock.try_lock("worker busy");
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().text(), "worker busy");
    EXPECT_FALSE(lock.is_poisoned());
    release.count_down();
    // The worker's guard ends some time after its wait returns, so only the join makes the next
    // try certain to find the lock free.
    holder.join();
    EXPECT_TRUE(lock.try_lock().ok());
}

TEST(PoisonLockTest, ThrowOnAnotherThreadPoisonsForThisOne) {
    PoisonLock<int> lock;
    std::thread thrower([&] {
        // An exception that left the thread's function would end the process, so it is caught
        // here, after the guard has gone.
        try {
            auto guard = lock.lock();
            throw std::runtime_error("worker failed");
        } catch (const std::runtime_error&) {
        }
    });
    thrower.join();
    auto guard = lock.try_lock();
    ASSERT_FALSE(guard.ok());
    EXPECT_EQ(guard.error().text(), "state poisoned");
}

} // namespace
} // namespace tovik
