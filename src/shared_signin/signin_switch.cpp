/*
 * Reads the switch from the environment, where unset or ill-formed text means on, and holds the
 * process's sign-out stamp.
 */
#include "shared_signin/signin_switch.h"

#include "common/unicode_trim.h"
#include "common/utf8.h"

#include <cstdlib>

namespace tovik::signin {

bool shared_signin_enabled_by(const std::optional<std::string>& value) {
    if (!value || !is_well_formed_utf8(*value))
        return true;
    return trim_unicode_whitespace(*value) != "0";
}

bool shared_signin_enabled() {
    const char* value = std::getenv("TOVIK_SHARED_SIGNIN");
    return shared_signin_enabled_by(value ? std::optional<std::string>(value) : std::nullopt);
}

std::atomic<std::int64_t>& last_signed_out_at() {
    // Initialised once even when several threads call first together, so they all share one stamp.
    static std::atomic<std::int64_t> stamp{0};
    return stamp;
}

} // namespace tovik::signin
