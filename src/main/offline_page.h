// The page the main window shows in place of the engine's error page when its start address
// cannot be reached: the title, the error code, a retry button, and a retry every 10 seconds.
#pragma once

#include "window_shell/shell.h"

#include <string>
#include <string_view>

namespace tovik {

// Main thread. From now on every failed load of window `label` that was not cancelled shows the
// offline page, whose retries go to `start_address`. A window that does not exist gets nothing.
void install_offline_page(shell::Shell& shell, std::string label, std::string title,
                          std::string start_address);

// The offline page for a load that failed with `status`.
std::string offline_page_html(std::string_view title, std::string_view start_address,
                              shell::WebErrorStatus status);

// Its parts, each tested on its own.
std::string offline_error_line(shell::WebErrorStatus status);
// For text and attribute values: "&" first, then "<", ">" and the double quote.
std::string escape_html_text(std::string_view text);

} // namespace tovik
