// The window icons the program carries, as the shell takes them. On Linux the window's icon list
// plays the part of the program's icon group: every size, so that the title bar, the taskbar and
// the window switcher each show a sharp one.
#pragma once

#include "manifest/window_icon.h"
#include "window_shell/engine.h"

#include <vector>

namespace tovik::app {

inline std::vector<shell::ImageRgba> window_icons() {
    std::vector<shell::ImageRgba> icons;
    for (std::size_t i = 0; i < manifest::WINDOW_ICON_COUNT; ++i)
        icons.push_back({manifest::WINDOW_ICONS[i].rgba, manifest::WINDOW_ICONS[i].width,
                         manifest::WINDOW_ICONS[i].height});
    return icons;
}

} // namespace tovik::app
