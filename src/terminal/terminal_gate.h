// The edition gate of the terminal commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::terminal {

// Nothing when `panel_url` (the compiled-in panel address, never the one a window shows) is the
// terminal edition's; otherwise the text every terminal command answers with.
std::optional<std::string> require_terminal_app(std::string_view panel_url);

} // namespace tovik::terminal
