// Starting programs directly (posix_spawn, never a shell), so arguments arrive exactly as given.
#pragma once

#include "common/result.h"
#include "platform/process/child_process.h"
#include "platform/process/spawn_options.h"

namespace tovik::process {

// Starts `options.program`. The child gets default dispositions for every signal, an empty
// signal mask and no file descriptors but 0, 1 and 2, whatever this process holds. A failure to
// start (not found, not executable, bad working directory) comes back here as the system's
// error, e.g. "No such file or directory (os error 2)".
Result<ChildProcess> spawn(const SpawnOptions& options);

} // namespace tovik::process
