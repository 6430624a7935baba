// Test doubles and helpers for the terminal tests: a SessionEvents that records what the readers
// send, and a way to turn the main loop until something happened.
#pragma once

#include "platform/runtime/g_main_context_poster.h"
#include "terminal/session_events.h"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovik::terminal::testing {

struct RecordedEvent {
    std::string name;
    nlohmann::json payload;
};

// Records every event. Deliveries are reported on the main loop, as the window shell does once a
// page has run its listeners, or held until the test releases them, as a page that has fallen
// behind would.
class RecordingEvents final : public SessionEvents,
                              public std::enable_shared_from_this<RecordingEvents> {
  public:
    enum class Delivery { OnMainLoop, Held };

    // Construct on the main thread, and own through a shared_ptr: deliveries still queued on the
    // main loop keep it alive.
    explicit RecordingEvents(Delivery delivery = Delivery::OnMainLoop) : delivery_(delivery) {}

    void emit(std::string_view event, nlohmann::json payload,
              std::function<void()> delivered) override {
        std::scoped_lock lock(mutex_);
        events_.push_back({std::string(event), std::move(payload)});
        ++emitted_;
        if (!delivered)
            return;
        ++undelivered_;
        max_undelivered_ = std::max(max_undelivered_, undelivered_);
        auto count_then_deliver = [self = shared_from_this(), delivered = std::move(delivered)] {
            {
                std::scoped_lock inner(self->mutex_);
                --self->undelivered_;
            }
            delivered();
        };
        if (delivery_ == Delivery::Held)
            held_.push_back(std::move(count_then_deliver));
        else
            poster_.post(std::move(count_then_deliver));
    }

    // Main thread: reports up to `count` held deliveries now, oldest first.
    void release(std::size_t count = SIZE_MAX) {
        std::deque<std::function<void()>> due;
        {
            std::scoped_lock lock(mutex_);
            while (count-- > 0 && !held_.empty()) {
                due.push_back(std::move(held_.front()));
                held_.pop_front();
            }
        }
        for (auto& delivered : due)
            delivered();
    }
    // Main thread: from here on deliveries are reported on the main loop, the held ones first.
    void deliver_on_main_loop() {
        {
            std::scoped_lock lock(mutex_);
            delivery_ = Delivery::OnMainLoop;
        }
        release();
    }

    // Forgets the payloads seen so far (a long run would otherwise keep them all).
    void forget_payloads() {
        std::scoped_lock lock(mutex_);
        events_.clear();
    }

    std::vector<RecordedEvent> events() const {
        std::scoped_lock lock(mutex_);
        return events_;
    }
    std::vector<RecordedEvent> events_of(std::uint32_t id) const {
        std::vector<RecordedEvent> mine;
        for (auto& event : events())
            if (event.payload.value("id", 0u) == id)
                mine.push_back(event);
        return mine;
    }
    // The text of every "pty-data" of session `id`, joined.
    std::string text_of(std::uint32_t id) const {
        std::string text;
        for (const auto& event : events_of(id))
            if (event.name == "pty-data")
                text += event.payload["data"].get<std::string>();
        return text;
    }
    int exits_of(std::uint32_t id) const {
        int exits = 0;
        for (const auto& event : events_of(id))
            exits += event.name == "pty-exit";
        return exits;
    }
    std::size_t emitted() const {
        std::scoped_lock lock(mutex_);
        return emitted_;
    }
    std::size_t max_undelivered() const {
        std::scoped_lock lock(mutex_);
        return max_undelivered_;
    }

  private:
    runtime::GMainContextPoster poster_;
    mutable std::mutex mutex_;
    Delivery delivery_;
    std::vector<RecordedEvent> events_;
    std::deque<std::function<void()>> held_;
    std::size_t emitted_ = 0;
    std::size_t undelivered_ = 0;
    std::size_t max_undelivered_ = 0;
};

// Turns the default main context until `done` holds; false when a generous hang guard runs out
// first (a guard against hanging the suite, not a measure of speed).
inline bool turn_main_loop_until(const std::function<bool()>& done, int guard_seconds = 30) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(guard_seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Turns the main loop for `ms`, for things that must not happen in the meantime.
inline void turn_main_loop_for(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    turn_main_loop_until([&] { return std::chrono::steady_clock::now() >= end; });
}

} // namespace tovik::terminal::testing
