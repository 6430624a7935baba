// A mutex that owns its state and refuses it for good once a holder was interrupted by an
// exception: the state may be half-updated, and going on with it would spread the damage.
#pragma once

#include "common/result.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace tovik {

template <class T> class PoisonLock {
  public:
    // Access to the state while the lock is held; unlocks when destroyed. If it is destroyed by
    // the unwinding of an exception thrown while it was held, the lock becomes poisoned.
    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
              uncaught_at_start_(other.uncaught_at_start_) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                release();
                owner_ = std::exchange(other.owner_, nullptr);
                lock_ = std::move(other.lock_);
                uncaught_at_start_ = other.uncaught_at_start_;
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }

        T* operator->() const { return &owner_->value_; }
        T& operator*() const { return owner_->value_; }

      private:
        friend class PoisonLock;
        Guard(PoisonLock& owner, std::unique_lock<std::mutex> lock)
            : owner_(&owner), lock_(std::move(lock)),
              uncaught_at_start_(std::uncaught_exceptions()) {}

        void release() {
            if (owner_ == nullptr)
                return;
            // Comparing counts rather than asking "is anything unwinding" keeps a guard taken
            // inside a destructor that runs during unwinding from poisoning the lock wrongly.
            if (std::uncaught_exceptions() > uncaught_at_start_)
                owner_->poisoned_.store(true, std::memory_order_release);
            lock_.unlock();
            owner_ = nullptr;
        }

        PoisonLock* owner_;
        std::unique_lock<std::mutex> lock_;
        int uncaught_at_start_;
    };

    PoisonLock() = default;
    explicit PoisonLock(T value) : value_(std::move(value)) {}
    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

    // Waits for the lock. Fails with `poisoned_text` once the lock is poisoned.
    Result<Guard> lock(std::string_view poisoned_text = "state poisoned") {
        std::unique_lock<std::mutex> lock(mutex_);
        if (is_poisoned())
            return Error::message(std::string(poisoned_text));
        return Guard(*this, std::move(lock));
    }

    // Takes the lock only if it is free: fails with `busy_text` while someone else holds it and
    // with `poisoned_text` once it is poisoned, so callers can tell the user which one it was.
    Result<Guard> try_lock(std::string_view busy_text = "busy",
                           std::string_view poisoned_text = "state poisoned") {
        // A poisoned lock is still taken briefly by callers who find it poisoned; they must not
        // make it look busy, so the flag is asked again when the lock cannot be had.
        if (is_poisoned())
            return Error::message(std::string(poisoned_text));
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return Error::message(std::string(is_poisoned() ? poisoned_text : busy_text));
        if (is_poisoned())
            return Error::message(std::string(poisoned_text));
        return Guard(*this, std::move(lock));
    }

    bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

  private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

} // namespace tovik
