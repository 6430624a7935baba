// The shared sign-in's on/off switch and the process's memory of the newest sign-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tovik::signin {

// Off exactly when TOVIK_SHARED_SIGNIN, trimmed of white space, is "0". Read at every call.
bool shared_signin_enabled();
bool shared_signin_enabled_by(const std::optional<std::string>& value);

// The stamp of the newest sign-out this process has acted on (milliseconds, as the marker holds
// it); 0 at start. Written only by exchange.
std::atomic<std::int64_t>& last_signed_out_at();

} // namespace tovik::signin
