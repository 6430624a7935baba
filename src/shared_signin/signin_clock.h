// The millisecond clock of the record and the sign-out marker.
#pragma once

#include <cstdint>

namespace tovik::signin {

// Milliseconds since the Unix epoch, truncated; 0 for a clock set before the epoch.
std::int64_t now_ms();

} // namespace tovik::signin
