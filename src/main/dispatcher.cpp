#include "main/dispatcher.h"

#include "platform/runtime/runtime.h"
#include "window_shell/shell.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace tovik::app {

namespace {

using Request = std::shared_ptr<shell::CommandRequest>;

void respond(shell::CommandRequest& request, Result<nlohmann::json> outcome) {
    if (outcome)
        request.responder.resolve(std::move(outcome).value());
    else
        request.responder.reject(outcome.error().text());
}

void send(Answer answer, runtime::Runtime& runtime, Request request) {
    if (answer.comes_later()) {
        std::move(answer).take_later()(
            [request](Result<nlohmann::json> outcome) { respond(*request, std::move(outcome)); });
        return;
    }
    if (!answer.ready()) {
        // The request rides along, so that it lives until its answer is sent. A blocking part
        // that throws is answered with the runtime's text (see Answer::after_blocking).
        runtime.spawn_blocking_then(std::move(answer).take_blocking(),
                                    [&runtime, request](Answer::Next next) mutable {
                                        send(next(), runtime, std::move(request));
                                    });
        return;
    }
    respond(*request, std::move(answer).take_now());
}

// Decode, body, answer, on this thread; blocking work the body hands on waits on the pool.
void run_command(const Command& command, const StateLookup& states, runtime::Runtime& runtime,
                 Request request) {
    auto decoded = decode_args(command.name, command.args, request->args, states);
    if (!decoded) {
        request->responder.reject(decoded.error().text());
        return;
    }
    CommandContext context{request->shell, request->window_label, request->caller,
                           request->document};
    send(command.body(context, *decoded), runtime, std::move(request));
}

} // namespace

Dispatcher::Dispatcher(std::vector<Command> commands, StateLookup states, runtime::Runtime* runtime)
    : states_(std::move(states)), runtime_(runtime) {
    for (auto& command : commands)
        commands_.emplace(command.name, std::move(command));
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
    runtime::Runtime& runtime = runtime_ ? *runtime_ : runtime::Runtime::global();
    auto owned = std::make_shared<shell::CommandRequest>(std::move(request));
    if (command.mode == RunMode::InPlace) {
        run_command(command, states, runtime, std::move(owned));
        return true;
    }
    // The task owns the request from here; nothing waits for it. A task that throws ends alone:
    // the runtime reports it and its call gets no answer. A task with a blocking part decodes and
    // checks here too, on a worker, so that a refusal never queues behind the blocking pool.
    runtime.spawn([command, states, &runtime, owned]() mutable {
        run_command(command, states, runtime, std::move(owned));
    });
    return true;
}

} // namespace tovik::app
