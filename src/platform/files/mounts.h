// The mounted file systems a user would browse, as the desktop's own file manager picks them.
#pragma once

#include <string>
#include <vector>

namespace tovik::files {

// Mount points that GIO would show the user (not system mounts such as /proc or /run), by path
// in byte order, without "/" and without repeats.
std::vector<std::string> user_mount_points();

} // namespace tovik::files
