#include "terminal/pty_session.h"

#include "platform/runtime/runtime.h"

#include <cerrno>
#include <functional>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovik::terminal {

namespace {

// Runs `task` on the main loop at a later turn, with the session if it still exists. Callable
// from any thread; the session is looked at on the main thread only.
void later_on_main(std::weak_ptr<PtySession*> session, void (*task)(PtySession&)) {
    auto* pending = new std::function<void()>([session = std::move(session), task] {
        if (auto alive = session.lock())
            task(**alive);
    });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (...) {
                // Nothing may unwind into GLib; the session stays as it was.
            }
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Error other_side_gone() {
    return Error::os(EIO);
}

} // namespace

PtySession::PtySession(SessionOwner owner, pty::PseudoTerminal terminal, pty::PtyChild child)
    : owner_(std::move(owner)), terminal_(std::move(terminal)), child_(std::move(child)),
      writer_(std::make_unique<pty::PtyWriter>(terminal_->master_fd())) {}

Result<void> PtySession::start_reader(std::uint32_t id, std::shared_ptr<SessionEvents> events) {
    TRY_ASSIGN(pty::PtyReader reader, terminal_->open_reader());
    std::weak_ptr<PtySession*> self = self_;
    auto ended = [self] {
        later_on_main(self, [](PtySession& session) { session.release_terminal(); });
    };
    TRY_ASSIGN(reader_,
               SessionReader::start(id, std::move(reader), std::move(events), std::move(ended)));
    watch_child_exit();
    return Ok{};
}

void PtySession::watch_child_exit() {
    // A pidfd turns readable when the shell ends, without reaping it; waiting by pid alone leaves
    // other children's statuses to their owners. Without pidfds the shell is reaped when the
    // session ends.
    child_pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, child_->pid(), 0)));
    if (!child_pidfd_)
        return;
    std::weak_ptr<PtySession*> self = self_;
    child_watch_ = std::make_unique<pty::MainLoopFdWatch>(
        child_pidfd_.get(),
        [this, self](pty::FdState) {
            if (!child_ || !child_->reaped_if_ended())
                return pty::WatchNext::Keep;
            // The watch cannot go from inside its own callback.
            later_on_main(self, [](PtySession& session) {
                session.child_watch_.reset();
                session.child_pidfd_.reset();
            });
            return pty::WatchNext::Stop;
        },
        pty::FdWait::Readable);
}

// The reader has sent the last output and "pty-exit": nothing more can come out of the terminal,
// so its descriptors go now rather than when the page gets round to pty_kill.
void PtySession::release_terminal() {
    reader_.reset();
    writer_.reset();
    terminal_.reset();
}

Result<void> PtySession::write(std::string_view bytes) {
    if (!writer_)
        return other_side_gone();
    // Refused whole, so that what the program gets is never a paste with a hole in it.
    if (bytes.size() > max_queued_input_bytes - writer_->queued_bytes())
        return Error::message(std::string(input_full_text));
    return writer_->write(bytes);
}

Result<void> PtySession::resize(pty::PtySize size) {
    if (!terminal_)
        return other_side_gone();
    return terminal_->resize(size);
}

PtySession::~PtySession() {
    self_.reset();
    child_watch_.reset();
    child_pidfd_.reset();
    if (child_)
        child_->hang_up();
    reader_.reset();
    writer_.reset();
    if (!child_ || child_->reaped_if_ended())
        return;
    try {
        runtime::Runtime::global().spawn_blocking(
            [child = std::move(*child_)]() mutable { (void)child.finish(hang_up_grace_ms); });
    } catch (...) {
        // The child, destroyed unfinished, goes to the process reaper: it was hung up already.
    }
}

} // namespace tovik::terminal
