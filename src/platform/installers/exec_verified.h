// Starting a checked installer from the very descriptor it was checked through, so that nothing
// can put another file under its name between the check and the start.
#pragma once

#include "common/result.h"

#include <string>

namespace tovik::platform {

// Runs the program open on `fd` (execveat with AT_EMPTY_PATH) with `argv0` as its name and no
// arguments, our environment and standard input, its output and errors on /dev/null. Not
// waited for. A start failure is the system's text.
Result<void> start_from_descriptor(int fd, const std::string& argv0);

} // namespace tovik::platform
