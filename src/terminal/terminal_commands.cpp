#include "terminal/terminal_commands.h"

#include "platform/pty/pseudo_terminal.h"
#include "terminal/shell_launch.h"

#include <cerrno>

extern char** environ;

namespace tovik::terminal {

namespace {

Error no_such_terminal() {
    return Error::message("no such terminal");
}

PtySession* find_owned(PtySessions::Table& table, const SessionOwner& caller, std::uint32_t id) {
    auto it = table.sessions.find(id);
    if (it == table.sessions.end() || it->second->owner() != caller)
        return nullptr;
    return it->second.get();
}

} // namespace

Result<nlohmann::json> pty_spawn(PtySessions& sessions, const SessionOwner& caller,
                                 std::shared_ptr<SessionEvents> events,
                                 const SpawnRequest& request) {
    // The program is handed to the system as a C string, which would end at the NUL: the shell
    // started would not be the one asked for.
    if (request.shell && request.shell->find('\0') != std::string::npos)
        return Error::os(EINVAL);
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
    auto session = std::make_unique<PtySession>(caller, std::move(terminal), std::move(child));

    TRY_ASSIGN(auto table, sessions.lock());
    // The id is taken only once the reader runs, so a session that cannot start takes none.
    const std::uint32_t id = table->last_id + 1;
    TRY_VOID(session->start_reader(id, std::move(events)));
    table->last_id = id;
    table->sessions.emplace(id, std::move(session));
    return nlohmann::json{{"id", id}, {"shell", shell}};
}

Result<void> pty_write(PtySessions& sessions, const SessionOwner& caller, std::uint32_t id,
                       std::string_view data) {
    TRY_ASSIGN(auto table, sessions.lock());
    PtySession* session = find_owned(*table, caller, id);
    if (!session)
        return no_such_terminal();
    return session->write(data);
}

Result<void> pty_resize(PtySessions& sessions, const SessionOwner& caller, std::uint32_t id,
                        std::uint16_t cols, std::uint16_t rows) {
    TRY_ASSIGN(auto table, sessions.lock());
    PtySession* session = find_owned(*table, caller, id);
    if (!session)
        return no_such_terminal();
    return session->resize(resize_size(cols, rows));
}

Result<void> pty_kill(PtySessions& sessions, const SessionOwner& caller, std::uint32_t id) {
    TRY_ASSIGN(auto table, sessions.lock());
    if (find_owned(*table, caller, id))
        table->sessions.erase(id);
    return Ok{};
}

void end_sessions_of(PtySessions& sessions, std::string_view webview) {
    auto table = sessions.lock();
    if (!table)
        return;
    std::erase_if((*table)->sessions, [webview](const auto& entry) {
        return entry.second->owner().webview == webview;
    });
}

nlohmann::json pty_shells() {
    return linux_shells(process_env);
}

} // namespace tovik::terminal
