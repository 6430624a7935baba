// Starting a program on the slave side of a pseudo terminal (used by PseudoTerminal::start).
#pragma once

#include "common/result.h"
#include "platform/process/child_process.h"
#include "platform/pty/pty_command.h"

namespace tovik::pty {

// Forks and execs `command` as the leader of a new session whose controlling terminal is
// `slave_fd`, which becomes its fds 0 to 2; every other fd is closed and every signal reset. An
// exec (or chdir) failure comes back here through a close-on-exec pipe, so it is answered with
// the system's text naming the command line and the directory, e.g.
// `failed to start "nope" in "/home/u": No such file or directory (os error 2)`.
Result<process::ChildProcess> launch_on_slave(int slave_fd, const PtyCommand& command);

} // namespace tovik::pty
