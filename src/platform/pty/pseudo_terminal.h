// A POSIX pseudo terminal: the master side we keep, and the slave side a program is started on.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "platform/pty/pty_child.h"
#include "platform/pty/pty_command.h"
#include "platform/pty/pty_reader.h"
#include "platform/pty/pty_size.h"

namespace tovik::pty {

class PseudoTerminal {
  public:
    // A new terminal of `size` with UTF-8 input editing (IUTF8) and a non-blocking master; both
    // sides are close-on-exec, so no other child started meanwhile inherits them. Fails with
    // "failed to create psuedo console: HRESULT {errno}".
    static Result<PseudoTerminal> open(PtySize size);

    // Fails with "failed to resize console to {cols}x{rows}: HRESULT: {errno}".
    Result<void> resize(PtySize size);

    // Starts `command` with this terminal as its controlling terminal (see launch_on_slave), then
    // closes our slave side, so that the output ends once the program and its children are gone.
    // Only one program per terminal.
    Result<PtyChild> start(const PtyCommand& command);

    // A reader on a second handle of the master, with its own waker.
    Result<PtyReader> open_reader() const;

    int master_fd() const { return master_.get(); }

  private:
    PseudoTerminal(UniqueFd master, UniqueFd slave)
        : master_(std::move(master)), slave_(std::move(slave)) {}

    UniqueFd master_;
    UniqueFd slave_;
};

} // namespace tovik::pty
