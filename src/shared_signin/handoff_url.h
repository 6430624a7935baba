// Hand-off addresses: the platform page that takes a ticket and continues the shared sign-in at
// a path of its own origin.
#pragma once

#include <string>
#include <string_view>

namespace tovik::signin {

// "{origin}/api/sso/session?ticket={ticket}&next={next}", both values percent-encoded whole.
std::string session_url(std::string_view origin, std::string_view ticket,
                        std::string_view next_path);
// The same on this build's web origin.
std::string session_url(std::string_view ticket, std::string_view next_path);

// Every byte but ASCII letters, digits and - . _ ~ as "%XX" (upper-case hexadecimal).
std::string percent_encode(std::string_view text);

// Reduces an address to a path on the same origin, beginning with exactly one slash: tabs and line
// breaks dropped, white space trimmed, everything up to the first "://" dropped, then everything
// before the first "/", "?" or "#" (a "?" or "#" gets a "/" in front); the leading run of slashes
// and backslashes becomes one slash.
std::string safe_next_path(std::string_view address);

} // namespace tovik::signin
