// One live terminal session: its pseudo terminal, its shell, the input queue and the reader.
#pragma once

#include "common/result.h"
#include "platform/pty/pseudo_terminal.h"
#include "platform/pty/pty_child.h"
#include "platform/pty/pty_writer.h"
#include "terminal/session_events.h"
#include "terminal/session_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tovik::terminal {

// How long a shell has to end after its hang-up before its process group is killed.
inline constexpr std::uint32_t hang_up_grace_ms = 1000;

class PtySession {
  public:
    // Takes a terminal whose shell has been started.
    PtySession(pty::PseudoTerminal terminal, pty::PtyChild child);
    // Ends the session without blocking the main thread for long: the reader is stopped (it
    // sends "pty-exit") and joined, queued input is dropped, the shell's group is hung up, and
    // the wait for it to end, the kill if it does not and the reaping happen on the blocking pool.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Fails with "failed to spawn thread" or the system's text.
    Result<void> start_reader(std::uint32_t id, std::shared_ptr<SessionEvents> events);

    // Main thread only.
    Result<void> write(std::string_view bytes) { return writer_->write(bytes); }
    Result<void> resize(pty::PtySize size) { return terminal_.resize(size); }

  private:
    // Destroyed last: the master closes after everything that uses it.
    pty::PseudoTerminal terminal_;
    std::optional<pty::PtyChild> child_;
    std::unique_ptr<pty::PtyWriter> writer_;
    std::unique_ptr<SessionReader> reader_;
};

} // namespace tovik::terminal
