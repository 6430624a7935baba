#include "main/splash_watchdog.h"

#include <thread>

namespace tovik::app {

using namespace std::chrono;

void SteadyWatchdogClock::sleep_for(nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

long long splash_watchdog(WatchdogClock& clock, const std::atomic<bool>& page_ready,
                          const WatchdogActions& actions) {
    const auto start = clock.now();
    // The splash shows at least this long, however fast the page is: a shorter flash reads as a
    // glitch.
    clock.sleep_for(seconds(1) + nanoseconds(500'000'000));
    while (!page_ready.load() && duration_cast<seconds>(clock.now() - start).count() < 30)
        clock.sleep_for(milliseconds(100));
    long long elapsed_ms = duration_cast<milliseconds>(clock.now() - start).count();
    // Read again: a report that came just after the limit still counts as ready.
    const char* reason = page_ready.load() ? "page ready" : "timeout";
    if (actions.log)
        actions.log("splash: closed after " + std::to_string(elapsed_ms) + " ms (" + reason + ")");
    if (actions.swap_windows)
        actions.swap_windows();
    return elapsed_ms;
}

} // namespace tovik::app
