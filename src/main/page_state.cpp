#include "main/page_state.h"

#include "main/dispatcher.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell.h"

namespace tovik::app {

bool is_app_address(const url::Url& address, std::string_view panel_url) {
    // Only our scheme and host together make a local page, as for admission.
    if (shell::is_local_page(address))
        return true;
    auto panel = url::parse(panel_url);
    if (!panel || !panel->host)
        return false;
    return address.scheme == "https" && address.host && *address.host == *panel->host;
}

bool is_app_page(const CommandContext& context, std::string_view panel_url) {
    return context.caller && is_app_address(*context.caller, panel_url);
}

bool is_own_page(const CommandContext& context, std::string_view panel_url) {
    return context.shell && context.window_label == "main" && is_app_page(context, panel_url);
}

Result<void> gate_open(const CommandContext& context, std::string_view panel_url) {
    if (!is_own_page(context, panel_url))
        return Error::message("gate: not the application's own page");
    return context.shell->engine().show(context.window_label);
}

Result<void> app_ready(const CommandContext& context, std::string_view panel_url) {
    if (!is_own_page(context, panel_url))
        return Error::message("ready: not the application's own page");
    PAGE_READY.store(true);
    return Ok{};
}

} // namespace tovik::app
