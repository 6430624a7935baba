// The setup hook: run once when the event loop is ready, before any window exists. It registers
// the managed states, reads the boot language, opens the splash and the hidden main window with
// their page scripts, and starts the splash watchdog.
#pragma once

#include "common/result.h"
#include "main/startup.h"
#include "url/url.h"
#include "window_shell/shell.h"
#include "window_shell/window_options.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovik::app {

struct PageScripts {
    std::string splash;
    std::string main;
};

// The initialization scripts of the two windows.
// The splash also learns the edition's titles, which it shows by its own language rule.
PageScripts page_scripts(const manifest::Edition& edition, std::string_view start_address,
                         std::string_view boot_language, std::string_view desktop_bridge_script);

shell::WindowOptions splash_window_options(const LaunchConfig& config, std::string script);
// The terminal shows its embedded page; every other edition shows its panel: the hand-off address
// when the start-up sign-in minted one, else the start address.
shell::WindowOptions main_window_options(const LaunchConfig& config, std::string script,
                                         const std::optional<std::string>& handoff_url);

// The shell's download policy: only the application's own pages may offer the user a file to
// save, and the user still chooses where; a download from any other page is refused.
shell::DownloadPolicy download_policy(std::string_view panel_url);

Result<void> shell_setup(shell::Shell& shell, LaunchConfig config);

} // namespace tovik::app
