// The C++ source that compiles the small window icon into the program (src/manifest/window_icon.h
// declares it), so the first window shows an icon before any theme lookup could succeed.
#pragma once

#include "bitmap.h"

#include <string>

namespace tovik::icons {

// default_window_icon.cpp defining tovik::manifest::DEFAULT_WINDOW_ICON from `icon`'s pixels,
// R, G, B, A per pixel, rows top to bottom.
std::string window_icon_source(const Bitmap& icon);

} // namespace tovik::icons
