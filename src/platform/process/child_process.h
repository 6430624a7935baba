// The owner of a started child process. It never leaves a zombie behind: a child that is still
// unreaped when its owner ends is handed to the process-wide reaper.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "platform/process/exit_status.h"

#include <optional>
#include <sys/types.h>

namespace tovik::process {

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(pid_t pid, UniqueFd output) : pid_(pid), output_(std::move(output)) {}
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Closes the capture pipe first, so a child blocked writing to it is not stuck forever.
    ~ChildProcess();

    // -1 once detached or moved from; still the child's pid after it has been reaped.
    pid_t pid() const { return pid_; }

    // Blocks until the child ends and reaps it; later calls give the same status.
    Result<ExitStatus> wait();
    // The status if the child has ended (and reaps it), nothing while it still runs.
    Result<std::optional<ExitStatus>> try_wait();
    // Refused once the child is reaped: its pid may already belong to another process.
    Result<void> send_signal(int signal_number);

    // The read end of the capture pipe, or -1 when output is not captured or was taken.
    int output_fd() const { return output_.get(); }
    UniqueFd take_output() { return std::move(output_); }

    // Lets the child run on by itself; the reaper reaps it when it ends. Closes the capture pipe
    // if it was not taken.
    void detach();

  private:
    void release();

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    UniqueFd output_;
};

} // namespace tovik::process
