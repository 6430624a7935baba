/*
 * Reads the system's wall clock, so a later call can return a smaller number after the clock is
 * set back.
 */
#include "shared_signin/signin_clock.h"

#include <chrono>

namespace tovik::signin {

std::int64_t now_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() <= 0)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

} // namespace tovik::signin
