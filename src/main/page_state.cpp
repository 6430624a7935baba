#include "main/page_state.h"

#include "url/url.h"
#include "window_shell/local_origin.h"
#include "window_shell/shell.h"

namespace tovik::app {

bool is_own_page(const shell::Shell* shell, std::string_view label, std::string_view panel_url) {
    if (!shell || label != "main")
        return false;
    auto address = shell->current_url(label);
    if (!address)
        return false;
    // Only our scheme and host together make a local page, as for admission.
    if (shell::is_local_page(*address))
        return true;
    auto panel = url::parse(panel_url);
    if (!panel || !panel->host)
        return false;
    return address->scheme == "https" && address->host && *address->host == *panel->host;
}

Result<void> gate_open(shell::Shell* shell, std::string_view label, std::string_view panel_url) {
    if (!is_own_page(shell, label, panel_url))
        return Error::message("gate: not the application's own page");
    return shell->engine().show(label);
}

Result<void> app_ready(shell::Shell* shell, std::string_view label, std::string_view panel_url) {
    if (!is_own_page(shell, label, panel_url))
        return Error::message("ready: not the application's own page");
    PAGE_READY.store(true);
    return Ok{};
}

} // namespace tovik::app
