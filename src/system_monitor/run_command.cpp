/*
 * Checks the panel, trims the command, plans it and starts it detached, in that order; the first
 * step that fails returns its error and nothing is started.
 */
#include "system_monitor/run_command.h"

#include "common/unicode_trim.h"
#include "platform/desktop/run_command.h"
#include "system_monitor/monitor_gate.h"

namespace tovik::system_monitor {

Result<nlohmann::json> sysmon_run(std::string_view panel_url, std::string_view cmd,
                                  const std::optional<std::vector<std::string>>& environment) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    const std::string_view text = trim_unicode_whitespace(cmd);
    if (text.empty())
        return Error::message("empty");
    TRY_ASSIGN(const auto plan, desktop::plan_run(text));
    TRY_VOID(desktop::start_detached(plan, environment));
    // Success carries no data, so the result is a JSON null.
    return nlohmann::json(nullptr);
}

} // namespace tovik::system_monitor
