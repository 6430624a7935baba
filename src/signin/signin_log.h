// The sign-in's log: one line on standard error, "[tovik-signin] " and the message. Lines never
// hold a token or a ticket.
#pragma once

#include <string_view>

namespace tovik::signin {

void signin_log(std::string_view message);

} // namespace tovik::signin
