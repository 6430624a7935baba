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

// Starts a shell in a new pseudo terminal and registers it under the next id; its output goes
// to `events`. Answers {"id", "shell"}, `shell` being the program as chosen.
Result<nlohmann::json> pty_spawn(PtySessions& sessions, std::shared_ptr<SessionEvents> events,
                                 const SpawnRequest& request);

// Queues `data` for the session's input; "no such terminal" for an id not in the table.
Result<void> pty_write(PtySessions& sessions, std::uint32_t id, std::string_view data);

// "no such terminal", or the layer's "failed to resize console to ..." text.
Result<void> pty_resize(PtySessions& sessions, std::uint32_t id, std::uint16_t cols,
                        std::uint16_t rows);

// Removes and ends the session; an unknown id is not an error.
Result<void> pty_kill(PtySessions& sessions, std::uint32_t id);

// The shells of this system: linux_shells over this process's environment.
nlohmann::json pty_shells();

} // namespace tovik::terminal
