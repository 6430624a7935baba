// The system-monitor commands answer only in the system-monitor edition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik::system_monitor {

std::optional<std::string> require_system_monitor_app(std::string_view panel_url);

} // namespace tovik::system_monitor
