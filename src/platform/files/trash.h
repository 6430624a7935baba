// The desktop's trash (the freedesktop trash, through GIO), from which the user can restore.
#pragma once

#include "common/result.h"

#include <string>
#include <vector>

namespace tovik::files {

// Whether the trash would take the item, as GIO judges it before trying: not on a file system
// that has no trash of its own (a tmpfs such as /dev/shm), nor where the folder is not writable.
bool trash_takes(const std::string& path);

// Moves each path, in order, into the trash: the home trash, or the trash of the item's own
// volume where the home trash cannot take it. Stops at the first failure with GIO's text.
Result<void> move_to_trash(const std::vector<std::string>& paths);

} // namespace tovik::files
