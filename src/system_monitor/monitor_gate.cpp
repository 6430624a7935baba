/*
 * Returns nothing when the panel URL contains the app's path anywhere, and otherwise the refusal
 * text that callers hand back as their error.
 */
#include "system_monitor/monitor_gate.h"

namespace tovik::system_monitor {

std::optional<std::string> require_system_monitor_app(std::string_view panel_url) {
    if (panel_url.find("app/system-monitor") != std::string_view::npos)
        return std::nullopt;
    return "system monitor commands are only available in the System Monitor app";
}

} // namespace tovik::system_monitor
