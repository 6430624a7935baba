// One live terminal session: its pseudo terminal, its shell, the input queue and the reader.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"
#include "platform/pty/main_loop_fd_watch.h"
#include "platform/pty/pseudo_terminal.h"
#include "platform/pty/pty_child.h"
#include "platform/pty/pty_writer.h"
#include "terminal/session_events.h"
#include "terminal/session_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovik::terminal {

// How long a shell has to end after its hang-up before its process group is killed.
inline constexpr std::uint32_t hang_up_grace_ms = 1000;
// The most input a session holds for a program that does not read it. A paste into a stopped
// program would otherwise grow the application without bound.
inline constexpr std::size_t max_queued_input_bytes = 8 * 1024 * 1024;

// The document a session was started for: the webview's label and the number of the document it
// showed. A later document in the same webview is another caller.
struct SessionOwner {
    // A bare label names the webview's first document (tests, and callers that keep none).
    SessionOwner(std::string webview_label, std::uint64_t document_number = 0)
        : webview(std::move(webview_label)), document(document_number) {}
    SessionOwner(const char* webview_label) : webview(webview_label) {}
    std::string webview;
    std::uint64_t document = 0;
    bool operator==(const SessionOwner&) const = default;
};

class PtySession {
  public:
    // Takes a terminal whose shell has been started on behalf of `owner`.
    PtySession(SessionOwner owner, pty::PseudoTerminal terminal, pty::PtyChild child);
    // Ends the session without blocking the main thread for long: the reader is stopped (it
    // sends "pty-exit") and joined, queued input is dropped, the shell's group is hung up, and
    // the wait for it to end, the kill if it does not and the reaping happen on the blocking pool.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Fails with "failed to spawn thread" or the system's text. From then on a shell that ends by
    // itself is reaped at once, and the terminal is released once its last output has gone out.
    Result<void> start_reader(std::uint32_t id, std::shared_ptr<SessionEvents> events);

    const SessionOwner& owner() const { return owner_; }

    // Main thread only. Once the session has ended by itself both fail with the system's text
    // for a terminal whose other side is gone.
    Result<void> write(std::string_view bytes);
    Result<void> resize(pty::PtySize size);

  private:
    void watch_child_exit();
    void release_terminal();

    SessionOwner owner_;
    std::optional<pty::PseudoTerminal> terminal_;
    std::optional<pty::PtyChild> child_;
    std::unique_ptr<pty::PtyWriter> writer_;
    std::unique_ptr<SessionReader> reader_;
    UniqueFd child_pidfd_;
    std::unique_ptr<pty::MainLoopFdWatch> child_watch_;
    // What the main loop's later turns reach this session by; gone with the session.
    std::shared_ptr<PtySession*> self_ = std::make_shared<PtySession*>(this);
};

// Refusal of input beyond max_queued_input_bytes.
inline constexpr std::string_view input_full_text =
    "terminal input full: the program has not read the last 8 MiB written to it";

} // namespace tovik::terminal
