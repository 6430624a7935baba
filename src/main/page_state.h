// The own-page check and the page-state commands by which the main page takes part in start-up.
#pragma once

#include "common/result.h"

#include <atomic>
#include <string_view>

namespace tovik::shell {
class Shell;
}

namespace tovik::app {

// Set by tovik_app_ready, read by the splash watchdog.
inline std::atomic<bool> PAGE_READY{false};

// The window labelled "main" showing a page of our own origin, or an https page on the host of
// the compiled-in panel address (`panel_url`). Every failure counts as false.
bool is_own_page(const shell::Shell* shell, std::string_view label, std::string_view panel_url);

// tovik_gate_open and tovik_gate_show: make the calling own page's window visible.
Result<void> gate_open(shell::Shell* shell, std::string_view label, std::string_view panel_url);
Result<void> app_ready(shell::Shell* shell, std::string_view label, std::string_view panel_url);

} // namespace tovik::app
