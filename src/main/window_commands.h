// The window commands of panel pages: change the calling window, open further windows of this
// application on the panel host, and start another instance of it for another panel.
#pragma once

#include "common/result.h"
#include "window_shell/shell.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// Changes window `window_label` as `op` says: "size", "close", "front", "ontop", "notontop",
// "framed", "frameless", "maximize", "minimize" or "fullscreen". Any thread: the window
// operations run on the main loop, and this waits for their outcome.
Result<void> tovik_window_ctl(shell::Shell& shell, std::string_view window_label,
                              std::string_view op, std::optional<double> width,
                              std::optional<double> height);

// Opens a child window on an https page of the host of `panel_url`, its first script being the
// panel address global and `desktop_bridge_script`; or, when a window with the label exists
// already, shows and focuses that one and leaves its page alone. Any thread, as tovik_window_ctl.
Result<void> tovik_open_window(shell::Shell& shell, std::string_view panel_url,
                               std::string_view desktop_bridge_script, std::string url,
                               std::optional<double> width, std::optional<double> height,
                               std::optional<std::string> label, std::optional<std::string> title);

// Starts this program again with the address (on the host of `panel_url`) as its only argument,
// and returns once it runs; the new instance is not waited for.
Result<void> tovik_open_app_window(std::string_view url, std::string_view panel_url);

// The second half of tovik_open_window, for windows whose options are already made: shows and
// focuses an existing window of that label, or creates the window and focuses it. Any thread.
Result<void> open_or_front_window(shell::Shell& shell, shell::WindowOptions options);

// tovik_open_app_window against a given panel address and program.
Result<void> start_app_instance(std::string_view url, std::string_view panel_url,
                                const std::function<Result<std::string>()>& executable);

} // namespace tovik
