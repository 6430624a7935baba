// The order in which the process list and the kill run: one at a time, each in the order it was
// called, though they wait on the blocking pool's threads. A plain mutex would let a later call
// overtake one that waits; a ticket taken at the call keeps them in line.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tovik::system_monitor {

class CallOrder {
  public:
    class Turn {
      public:
        Turn(Turn&& other) noexcept : order_(other.order_) { other.order_ = nullptr; }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (order_ != nullptr)
                order_->finish();
        }

      private:
        friend class CallOrder;
        explicit Turn(CallOrder* order) : order_(order) {}
        CallOrder* order_;
    };

    // Taken where the call arrives, in call order.
    std::uint64_t ticket() {
        std::lock_guard lock(mutex_);
        return next_++;
    }
    // Waits until every earlier ticket is done; the turn lasts until the value is dropped.
    Turn wait(std::uint64_t ticket) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return serving_ == ticket; });
        return Turn(this);
    }

  private:
    void finish() {
        {
            std::lock_guard lock(mutex_);
            ++serving_;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

} // namespace tovik::system_monitor
