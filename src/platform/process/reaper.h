// The process-wide reaper of children nobody waits for any more.
#pragma once

#include <sys/types.h>

namespace tovik::process {

// Takes over `pid`, an unreaped child of this process, and reaps it whenever it ends. The caller
// must not wait for it afterwards.
void hand_to_reaper(pid_t pid) noexcept;

} // namespace tovik::process
