#include "main/dispatcher.h"

#include "platform/runtime/runtime.h"
#include "window_shell/shell.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace tovik::app {

Dispatcher::Dispatcher(std::vector<Command> commands, StateLookup states)
    : states_(std::move(states)) {
    for (auto& command : commands)
        commands_.emplace(command.name, std::move(command));
}

void run_command(const Command& command, const StateLookup& states,
                 shell::CommandRequest& request) {
    auto decoded = decode_args(command.name, command.args, request.args, states);
    if (!decoded) {
        request.responder.reject(decoded.error().text());
        return;
    }
    CommandContext context{request.shell, request.window_label};
    auto answer = command.body(context, *decoded);
    if (answer)
        request.responder.resolve(std::move(answer).value());
    else
        request.responder.reject(answer.error().text());
}

bool Dispatcher::invoke(shell::CommandRequest& request) const {
    // The whole name, byte for byte: no case folding, trimming or prefixes.
    auto it = commands_.find(std::string_view(request.command));
    if (it == commands_.end())
        return false;
    const Command& command = it->second;
    StateLookup states = states_;
    if (!states)
        states = [shell = request.shell](std::type_index type) -> std::shared_ptr<void> {
            return shell ? shell->states().get(type) : nullptr;
        };
    if (command.mode == RunMode::InPlace) {
        run_command(command, states, request);
        return true;
    }
    // The task owns the request from here; nothing waits for it. A task that throws ends alone:
    // the runtime reports it and its call gets no answer.
    auto owned = std::make_shared<shell::CommandRequest>(std::move(request));
    auto task = [command, states, owned] { run_command(command, states, *owned); };
    if (command.mode == RunMode::Task)
        runtime::Runtime::global().spawn(std::move(task));
    else
        runtime::Runtime::global().spawn_blocking(std::move(task));
    return true;
}

} // namespace tovik::app
