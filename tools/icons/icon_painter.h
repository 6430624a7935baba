// The application icon, drawn procedurally so every size comes from one description of the
// artwork: a dark slate window with a title bar, three window dots and a shell prompt.
#pragma once

#include "bitmap.h"

namespace tovik::icons {

// Paints the icon `size_px` pixels square. Below 48 px the shapes are snapped to whole pixels so
// small renderings stay crisp instead of smearing across pixel boundaries.
Bitmap paint_app_icon(unsigned size_px);

} // namespace tovik::icons
