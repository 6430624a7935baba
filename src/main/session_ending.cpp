#include "main/session_ending.h"

#include "terminal/pty_sessions.h"
#include "terminal/terminal_commands.h"
#include "window_shell/shell.h"

namespace tovik::app {

void end_sessions_with_their_documents(shell::Shell& shell) {
    std::weak_ptr<terminal::PtySessions> sessions = shell.states().get<terminal::PtySessions>();
    if (sessions.expired())
        return;
    shell.add_document_end_listener([sessions](std::string_view label) {
        if (auto table = sessions.lock())
            terminal::end_sessions_of(*table, label);
    });
}

} // namespace tovik::app
