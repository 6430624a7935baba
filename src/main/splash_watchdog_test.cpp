/*
 * Runs the splash watchdog on a fake clock, so its thirty-second limit is tested without real
 * waiting. Clock and watchdog share one ready flag: a sleep moves time on and may raise the flag,
 * which the watchdog then reads. All of it happens on one thread, so the times are exact.
 */
#include "main/splash_watchdog.h"

#include <gtest/gtest.h>

namespace tovik::app {
namespace {

using namespace std::chrono;

// Time passes only when the watchdog sleeps; the page reports ready at a chosen moment.
class FakeClock final : public WatchdogClock {
  public:
    FakeClock(std::atomic<bool>& ready, std::optional<milliseconds> ready_at)
        : ready_(ready), ready_at_(ready_at) {
        // Raised before the watchdog starts, as sleep_for would raise it only after the first
        // sleep.
        if (ready_at_ && *ready_at_ == milliseconds(0))
            ready_ = true;
    }
    steady_clock::time_point now() override { return start_ + elapsed_; }
    void sleep_for(nanoseconds duration) override {
        elapsed_ += duration;
        if (ready_at_ && elapsed_ >= *ready_at_)
            ready_ = true;
    }

  private:
    std::atomic<bool>& ready_;
    std::optional<milliseconds> ready_at_;
    steady_clock::time_point start_{};
    nanoseconds elapsed_{0};
};

TEST(SplashWatchdog, SwapsOnReadyButNotBeforeOneAndAHalfSeconds) {
    struct Row {
        std::optional<milliseconds> ready_at;
        long long elapsed_ms;
        std::string line;
    };
    // After the first 1500 ms the flag is polled every 100 ms, so a page ready at 5050 is noticed
    // at 5100.
    const Row rows[] = {
        {milliseconds(0), 1500, "splash: closed after 1500 ms (page ready)"},
        {milliseconds(200), 1500, "splash: closed after 1500 ms (page ready)"},
        {milliseconds(5000), 5000, "splash: closed after 5000 ms (page ready)"},
        {milliseconds(5050), 5100, "splash: closed after 5100 ms (page ready)"},
        {std::nullopt, 30000, "splash: closed after 30000 ms (timeout)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        std::atomic<bool> ready{false};
        FakeClock clock(ready, row.ready_at);
        // One list for both actions, so that their order is checked too.
        std::vector<std::string> events;
        WatchdogActions actions{[&](const std::string& line) { events.push_back(line); },
                                [&] { events.push_back("swap"); }};
        EXPECT_EQ(splash_watchdog(clock, ready, actions), row.elapsed_ms);
        EXPECT_EQ(events, (std::vector<std::string>{row.line, "swap"}));
    }
}

} // namespace
} // namespace tovik::app
