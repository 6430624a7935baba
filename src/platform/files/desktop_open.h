// Handing a file or folder to the desktop's default program.
#pragma once

#include "common/result.h"

#include <string>

namespace tovik::files {

// Starts xdg-open (looked up on PATH) with the path as its one argument, never through a shell,
// and does not wait for it. A relative path that starts with "-" is given as "./…" so that it
// cannot be read as an option. Fails only when the program cannot be started.
Result<void> open_with_desktop(const std::string& path);

} // namespace tovik::files
