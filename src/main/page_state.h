// The page checks and the page-state commands by which the main page takes part in start-up.
#pragma once

#include "common/result.h"
#include "url/url.h"

#include <atomic>
#include <string_view>

namespace tovik::shell {
class Shell;
}

namespace tovik::app {

struct CommandContext;

// Set by tovik_app_ready, read by the splash watchdog.
inline std::atomic<bool> PAGE_READY{false};

// A page of our own origin, or an https page on the host of the compiled-in panel address
// (`panel_url`), whatever window shows it.
bool is_app_address(const url::Url& address, std::string_view panel_url);

// The calling document is one of the application's pages (is_app_address), in any window.
// Judged by the address the document was committed at when its call was admitted.
bool is_app_page(const CommandContext& context, std::string_view panel_url);

// The window labelled "main" showing one of the application's pages. Every failure counts as
// false.
bool is_own_page(const CommandContext& context, std::string_view panel_url);

// tovik_gate_open and tovik_gate_show: make the calling own page's window visible.
Result<void> gate_open(const CommandContext& context, std::string_view panel_url);
Result<void> app_ready(const CommandContext& context, std::string_view panel_url);

} // namespace tovik::app
