#include "terminal/terminal_commands.h"

#include "platform/pty/pseudo_terminal.h"
#include "terminal/shell_launch.h"

extern char** environ;

namespace tovik::terminal {

namespace {

Error no_such_terminal() {
    return Error::message("no such terminal");
}

} // namespace

Result<nlohmann::json> pty_spawn(PtySessions& sessions, std::shared_ptr<SessionEvents> events,
                                 const SpawnRequest& request) {
    TRY_ASSIGN(pty::PseudoTerminal terminal,
               pty::PseudoTerminal::open(spawn_size(request.cols, request.rows)));
    const std::string shell = choose_shell(request.shell, process_env);
    pty::PtyCommand command;
    command.program = shell;
    command.args = shell_arguments(shell);
    command.environment = session_environment(environ);
    command.working_directory = choose_working_directory(request.cwd, process_env);
    TRY_ASSIGN(pty::PtyChild child, terminal.start(command));
    // From here on a failure ends the shell again: the session owns it.
    auto session = std::make_unique<PtySession>(std::move(terminal), std::move(child));

    TRY_ASSIGN(auto table, sessions.lock());
    // The id is taken only once the reader runs, so a session that cannot start takes none.
    const std::uint32_t id = table->last_id + 1;
    TRY_VOID(session->start_reader(id, std::move(events)));
    table->last_id = id;
    table->sessions.emplace(id, std::move(session));
    return nlohmann::json{{"id", id}, {"shell", shell}};
}

Result<void> pty_write(PtySessions& sessions, std::uint32_t id, std::string_view data) {
    TRY_ASSIGN(auto table, sessions.lock());
    auto it = table->sessions.find(id);
    if (it == table->sessions.end())
        return no_such_terminal();
    return it->second->write(data);
}

Result<void> pty_resize(PtySessions& sessions, std::uint32_t id, std::uint16_t cols,
                        std::uint16_t rows) {
    TRY_ASSIGN(auto table, sessions.lock());
    auto it = table->sessions.find(id);
    if (it == table->sessions.end())
        return no_such_terminal();
    return it->second->resize(resize_size(cols, rows));
}

Result<void> pty_kill(PtySessions& sessions, std::uint32_t id) {
    TRY_ASSIGN(auto table, sessions.lock());
    table->sessions.erase(id);
    return Ok{};
}

nlohmann::json pty_shells() {
    return linux_shells(process_env);
}

} // namespace tovik::terminal
