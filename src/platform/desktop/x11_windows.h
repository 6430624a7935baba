// The processes that own an application window on the X display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::desktop {

// The owners of the windows the window manager lists (_NET_CLIENT_LIST), or, with no window
// manager, of the mapped top-level windows that name their class. The owner comes from the X
// resource extension's client pid, else the window's _NET_WM_PID. Empty without a display.
std::vector<std::uint32_t> window_owner_pids(const std::string& display_name);

// $DISPLAY, or empty.
std::string current_display_name();

} // namespace tovik::desktop
