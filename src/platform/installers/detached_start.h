// Handing a file to the desktop, or starting a program, without waiting for it.
#pragma once

#include "common/result.h"

#include <string>
#include <vector>

namespace tovik::platform {

// xdg-open with `path` as its one argument; output and errors on /dev/null.
Result<void> open_with_desktop(const std::string& path);

// `program` with `args`, not waited for; our standard streams.
Result<void> start_program(const std::string& program, const std::vector<std::string>& args);

} // namespace tovik::platform
