// The C++ source that compiles the window icons into the program (src/manifest/window_icon.h
// declares them), so every window shows a sharp icon at any size without an icon theme.
#pragma once

#include "bitmap.h"

#include <string>
#include <vector>

namespace tovik::icons {

// default_window_icon.cpp defining tovik::manifest::WINDOW_ICONS from `icons` (smallest first)
// and DEFAULT_WINDOW_ICON as the first of them: R, G, B, A per pixel, rows top to bottom.
std::string window_icon_source(const std::vector<Bitmap>& icons);

} // namespace tovik::icons
