// The desktop's trash (the freedesktop trash, through GIO), from which the user can restore.
#pragma once

#include "common/result.h"

#include <string>
#include <vector>

namespace tovik::files {

// Moves each path, in order, into the trash: the home trash, or the trash of the item's own
// volume where the home trash cannot take it. Stops at the first failure with GIO's text.
Result<void> move_to_trash(const std::vector<std::string>& paths);

} // namespace tovik::files
