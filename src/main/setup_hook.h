// The setup hook: run once when the event loop is ready, before any window exists. It registers
// the managed states, reads the boot language, opens the splash and the hidden main window with
// their page scripts, and starts the splash watchdog.
#pragma once

#include "common/result.h"
#include "main/startup.h"
#include "url/url.h"
#include "window_shell/window_options.h"

#include <string>
#include <string_view>

namespace tovik::shell {
class Shell;
}

namespace tovik::app {

struct PageScripts {
    std::string splash;
    std::string main;
};

// The initialization scripts of the two windows.
PageScripts page_scripts(std::string_view start_address, std::string_view boot_language,
                         std::string_view desktop_bridge_script);

shell::WindowOptions splash_window_options(const LaunchConfig& config, std::string script);
shell::WindowOptions main_window_options(const LaunchConfig& config, std::string script);

// The shell's download policy: only the application's own pages may offer the user a file to
// save, and the user still chooses where; a download from any other page is refused.
bool download_allowed(std::string_view label, const url::Url& committed);

Result<void> shell_setup(shell::Shell& shell, LaunchConfig config);

} // namespace tovik::app
