// What start-up settles before the window shell takes over: the start address, the title and the
// environment the webview needs.
#pragma once

#include "manifest/edition.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik::app {

struct LaunchConfig {
    std::string title;
    std::string start_address;
    // The program's edition: its panel, identity and titles.
    manifest::Edition edition;
};

// The first argument when it is an https address on the host of `panel_url` (both as parsed),
// kept exactly as typed; otherwise `panel_url`.
std::string choose_start_address(const std::vector<std::string>& args, std::string_view panel_url);

// The edition's Persian title when the primary UI language is Persian, else its English one
// ("پایانه" or "Terminal" for the terminal).
std::string app_title(const manifest::Edition& edition, unsigned primary_language);
std::string app_title(const manifest::Edition& edition);

// WebKit's DMA-BUF renderer and compositing mode are turned off unless the user chose otherwise:
// an existing variable, even an empty one, is left alone. Must run before GTK and any thread.
bool prepare_webkit_environment();

} // namespace tovik::app
