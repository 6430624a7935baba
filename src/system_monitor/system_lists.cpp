/*
 * Answers the page's requests for services, startup entries and processes that own windows, using
 * systemd, the autostart folders and X11. Each request checks the panel first, reads its list
 * through the desktop layer and wraps it in an object under one key. The service and startup
 * entries carry the same property names that the PowerShell queries below select, and systemd's
 * states are mapped to service words such as "Running" and "Automatic".
 */
#include "system_monitor/system_lists.h"

#include "common/unicode_trim.h"
#include "common/utf8.h"
#include "platform/desktop/autostart.h"
#include "platform/desktop/systemd_services.h"
#include "platform/desktop/x11_windows.h"
#include "system_monitor/monitor_gate.h"

namespace tovik::system_monitor {

using nlohmann::json;

// Status and StartType are turned into text inside the query, because ConvertTo-Json would write
// enum values as numbers.
const std::string_view services_script =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-Service | Select-Object "
    "Name,DisplayName,@{n='Status';e={$_.Status.ToString()}},@{n='StartType';e={$_.StartType."
    "ToString()}} | ConvertTo-Json -Compress";
const std::string_view startup_script =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8; Get-CimInstance Win32_StartupCommand | "
    "Select-Object Name,Command,Location,User | ConvertTo-Json -Compress";
// For a single process ConvertTo-Json writes a bare number instead of an array; pids_from_value
// takes both forms.
const std::string_view app_windows_script =
    "Get-Process | Where-Object { $_.MainWindowHandle -ne 0 } | Select-Object -ExpandProperty Id "
    "| ConvertTo-Json -Compress";

namespace {

// systemd answers within milliseconds; these calls hold the event-loop thread.
constexpr int bus_timeout_ms = 1500;

// A reloading unit is still up and counts as running. States not named here, "failed" and
// "inactive" among them, read as stopped.
std::string_view status_word(const desktop::ServiceUnit& unit) {
    if (unit.active_state == "active" || unit.active_state == "reloading")
        return "Running";
    if (unit.active_state == "activating")
        return "StartPending";
    if (unit.active_state == "deactivating")
        return "StopPending";
    return "Stopped";
}

// Manual is the fallback, for instance for "static" units, which have no install section to
// enable.
std::string_view start_type_word(const desktop::ServiceUnit& unit) {
    const auto& state = unit.file_state;
    if (state == "enabled" || state == "enabled-runtime" || state == "alias")
        return "Automatic";
    if (state == "disabled" || state == "masked" || state == "masked-runtime")
        return "Disabled";
    return "Manual";
}

} // namespace

json parse_script_output(std::string_view output) {
    const auto text = trim_unicode_whitespace(output);
    // The last argument turns parse exceptions off, so bad text gives a discarded value. Empty
    // output is not valid JSON either and also ends as an empty array.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        return json::array();
    return value;
}

json pids_from_value(const json& value) {
    json pids = json::array();
    // Larger numbers keep their low 32 bits: 4294967297 becomes 1. Negative numbers, fractions and
    // values that are not numbers give nullopt.
    auto low_bits = [](const json& item) -> std::optional<std::uint32_t> {
        if (item.is_number_unsigned())
            return static_cast<std::uint32_t>(item.get<std::uint64_t>());
        if (item.is_number_integer() && item.get<std::int64_t>() >= 0)
            return static_cast<std::uint32_t>(item.get<std::int64_t>());
        return std::nullopt;
    };
    // Unusable items are dropped from an array, but a lone unusable number becomes 0: [5, -1]
    // gives [5], and -1 gives [0]. Other values, such as null, give an empty list.
    if (value.is_array()) {
        for (const auto& item : value)
            if (auto pid = low_bits(item))
                pids.push_back(*pid);
    } else if (value.is_number()) {
        pids.push_back(low_bits(value).value_or(0));
    }
    return pids;
}

json services_json(const std::optional<std::string>& bus_address, int timeout_ms) {
    json list = json::array();
    for (const auto& unit : desktop::list_services(bus_address, timeout_ms)) {
        // Decoded once, as it also serves as the display name of a unit without a description.
        const std::string name = decode_utf8_lossy(unit.name);
        list.push_back({
            {"DisplayName", unit.description.empty() ? name : decode_utf8_lossy(unit.description)},
            {"Name", name},
            {"StartType", start_type_word(unit)},
            {"Status", status_word(unit)},
        });
    }
    return list;
}

Result<json> sysmon_services(std::string_view panel_url) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    return json{{"services", services_json(std::nullopt, bus_timeout_ms)}};
}

Result<json> sysmon_startup(std::string_view panel_url) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    json list = json::array();
    // User holds the current user's name for entries flagged as the user's own and null for the
    // rest.
    for (const auto& entry : desktop::list_autostart(desktop::autostart_folders()))
        list.push_back({
            {"Command", decode_utf8_lossy(entry.command)},
            {"Location", decode_utf8_lossy(entry.folder)},
            {"Name", decode_utf8_lossy(entry.name)},
            {"User",
             entry.user ? json(decode_utf8_lossy(desktop::current_user_name())) : json(nullptr)},
        });
    return json{{"startup", std::move(list)}};
}

Result<json> sysmon_app_windows(std::string_view panel_url) {
    if (auto refusal = require_system_monitor_app(panel_url))
        return Error::message(*refusal);
    json found = json::array();
    for (auto pid : desktop::window_owner_pids(desktop::current_display_name()))
        found.push_back(pid);
    // The ids pass through pids_from_value, so the reply holds plain 32-bit numbers.
    return json{{"pids", pids_from_value(found)}};
}

} // namespace tovik::system_monitor
