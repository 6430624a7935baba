// The program started on a pseudo terminal: the leader of its own session and process group.
#pragma once

#include "common/result.h"
#include "platform/process/child_process.h"
#include "platform/process/exit_status.h"

#include <cstdint>

namespace tovik::pty {

class PtyChild {
  public:
    explicit PtyChild(process::ChildProcess process) : process_(std::move(process)) {}

    pid_t pid() const { return process_.pid(); }

    // SIGHUP to the child's whole process group, as a terminal that goes away sends it.
    void hang_up();

    // Blocks (run it off the main thread): waits up to `grace_ms` for the child to end, kills its
    // process group if it has not, and reaps it.
    Result<process::ExitStatus> finish(std::uint32_t grace_ms);

    // Reaps the child when it has ended; also true when it cannot be asked any more.
    bool reaped_if_ended();

  private:
    process::ChildProcess process_;
};

} // namespace tovik::pty
