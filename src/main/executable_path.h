// The file this process was started from.
#pragma once

#include "common/result.h"

#include <string>

namespace tovik {

// The kernel's record of the running executable; fails with the system's error text.
Result<std::string> current_executable_path();

} // namespace tovik
