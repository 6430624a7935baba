// Services, startup items and the processes that own application windows.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tovik::system_monitor {

// What the Windows build runs through PowerShell; kept so both builds speak of the same queries.
extern const std::string_view services_script;
extern const std::string_view startup_script;
extern const std::string_view app_windows_script;

Result<nlohmann::json> sysmon_services(std::string_view panel_url);
Result<nlohmann::json> sysmon_startup(std::string_view panel_url);
Result<nlohmann::json> sysmon_app_windows(std::string_view panel_url);

// Trimmed and parsed as one JSON value; [] when it does not parse.
nlohmann::json parse_script_output(std::string_view output);

// The non-negative integers of an array (low 32 bits), a lone number as a list of one (0 when
// it is not a non-negative integer), nothing for any other value.
nlohmann::json pids_from_value(const nlohmann::json& value);

// The service list in the Windows shape: {"DisplayName", "Name", "StartType", "Status"}.
nlohmann::json services_json(const std::optional<std::string>& bus_address, int timeout_ms);

} // namespace tovik::system_monitor
