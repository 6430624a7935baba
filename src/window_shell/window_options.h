// What a new window looks like. Fields not set keep the engine's defaults.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tovik::shell {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct WindowOptions {
    std::string label;
    std::string url; // absolute; local pages as local_url("index.html")
    std::string title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool centered = false;
    bool visible = true;
    bool maximized = false;
    bool focused = true;
    std::optional<std::array<std::uint8_t, 4>> background_rgba;
    bool clipboard_access = false; // pages may read the clipboard (paste)
    // The webview's own handling of dropped files, which opens a dropped file in place of the
    // page.
    bool file_drop = true;
    // Runs in the page's world at the start of every top-level document, before its own scripts.
    std::string init_script;
};

} // namespace tovik::shell
