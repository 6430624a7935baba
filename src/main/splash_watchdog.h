// Swaps the splash for the main window: as soon as the main page reports ready, but never before
// 1.5 s, and after 30 s at the latest.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace tovik::app {

class WatchdogClock {
  public:
    virtual ~WatchdogClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

class SteadyWatchdogClock final : public WatchdogClock {
  public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    void sleep_for(std::chrono::nanoseconds duration) override;
};

struct WatchdogActions {
    std::function<void(const std::string& line)> log;
    // Show and focus the main window and close the splash, in that order, on the main loop.
    std::function<void()> swap_windows;
};

// The body of the watchdog thread. Returns the elapsed milliseconds it logged.
long long splash_watchdog(WatchdogClock& clock, const std::atomic<bool>& page_ready,
                          const WatchdogActions& actions);

} // namespace tovik::app
