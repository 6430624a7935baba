// The bodies of the terminal commands. The dispatcher decodes their arguments, applies
// require_terminal_app, then runs them in place on the main thread; none of them blocks it.
#pragma once

#include "common/result.h"
#include "terminal/pty_sessions.h"
#include "terminal/session_events.h"
#include "terminal/shell_tables.h"
#include "terminal/spawn_request.h"
#include "terminal/terminal_gate.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string_view>

namespace tovik::terminal {

// A session belongs to the document that started it (`caller`: its webview and document number):
// to every other one, a later document of the same webview included, the commands below answer
// as for an id that does not exist, since terminal input reaches whatever runs in the shell (an
// su, an ssh session).

// Starts a shell in a new pseudo terminal and registers it under the next id; its output goes
// to `events`. Answers {"id", "shell"}, `shell` being the program as chosen. A shell path with a
// NUL byte fails with the system's text for an invalid argument.
Result<nlohmann::json> pty_spawn(PtySessions& sessions, const SessionOwner& caller,
                                 std::shared_ptr<SessionEvents> events,
                                 const SpawnRequest& request);

// Queues `data` for the session's input; "no such terminal" for an id not in the table, and
// input_full_text when the session already holds as much unread input as it may.
Result<void> pty_write(PtySessions& sessions, const SessionOwner& caller, std::uint32_t id,
                       std::string_view data);

// "no such terminal", or the layer's "failed to resize console to ..." text.
Result<void> pty_resize(PtySessions& sessions, const SessionOwner& caller, std::uint32_t id,
                        std::uint16_t cols, std::uint16_t rows);

// Removes and ends the session; an unknown id is not an error.
Result<void> pty_kill(PtySessions& sessions, const SessionOwner& caller, std::uint32_t id);

// Ends every session that any document of webview `webview` started, as pty_kill does: its
// document is gone (a new one was committed, or its window closed), and no page could reach them
// any more.
void end_sessions_of(PtySessions& sessions, std::string_view webview);

// The shells of this system: linux_shells over this process's environment.
nlohmann::json pty_shells();

} // namespace tovik::terminal
