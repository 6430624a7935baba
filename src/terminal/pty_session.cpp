#include "terminal/pty_session.h"

#include "platform/runtime/runtime.h"

namespace tovik::terminal {

PtySession::PtySession(pty::PseudoTerminal terminal, pty::PtyChild child)
    : terminal_(std::move(terminal)), child_(std::move(child)),
      writer_(std::make_unique<pty::PtyWriter>(terminal_.master_fd())) {}

Result<void> PtySession::start_reader(std::uint32_t id, std::shared_ptr<SessionEvents> events) {
    TRY_ASSIGN(pty::PtyReader reader, terminal_.open_reader());
    TRY_ASSIGN(reader_, SessionReader::start(id, std::move(reader), std::move(events)));
    return Ok{};
}

PtySession::~PtySession() {
    if (child_)
        child_->hang_up();
    reader_.reset();
    writer_.reset();
    if (!child_)
        return;
    try {
        runtime::Runtime::global().spawn_blocking(
            [child = std::move(*child_)]() mutable { (void)child.finish(hang_up_grace_ms); });
    } catch (...) {
        // The child, destroyed unfinished, goes to the process reaper: it was hung up already.
    }
}

} // namespace tovik::terminal
