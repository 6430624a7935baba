// What start-up settles before the window shell takes over: the start address, the title and the
// environment the webview needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovik::app {

struct LaunchConfig {
    std::string title;
    std::string start_address;
};

// The first argument when it is an https address on the host of `panel_url` (both as parsed),
// kept exactly as typed; otherwise `panel_url`.
std::string choose_start_address(const std::vector<std::string>& args, std::string_view panel_url);

// "پایانه" when the primary UI language is Persian, else "Terminal".
std::string app_title(unsigned primary_language);
std::string app_title();

// WebKit's DMA-BUF renderer and compositing mode are turned off unless the user chose otherwise:
// an existing variable, even an empty one, is left alone. Must run before GTK and any thread.
bool prepare_webkit_environment();

} // namespace tovik::app
