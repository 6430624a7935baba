#include "main/dispatcher.h"

#include "platform/runtime/runtime.h"
#include "platform/runtime/serial_queue.h"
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

void send(Answer answer, runtime::Runtime& runtime, Request request,
          runtime::SerialQueue* queue = nullptr) {
    if (queue != nullptr && !answer.ready() && !answer.comes_later()) {
        // When its turn comes, the call's work to its end: every continuation, and every further
        // blocking part they hand on, there, so that the call is over when the next one starts.
        queue->push([answer = std::move(answer), &runtime, request]() mutable {
            while (!answer.ready() && !answer.comes_later())
                answer = std::move(answer).take_blocking()()();
            send(std::move(answer), runtime, std::move(request));
        });
        return;
    }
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
    if (answer.is_text())
        request->responder.resolve_text(std::move(answer).take_text());
    else
        respond(*request, std::move(answer).take_now());
}

// Decode, body, answer, on this thread; blocking work the body hands on waits on the pool.
void run_command(const Command& command, const StateLookup& states, runtime::Runtime& runtime,
                 Request request, runtime::SerialQueue* queue = nullptr) {
    auto decoded = decode_args(command.name, command.args, std::move(request->args), states);
    if (!decoded) {
        request->responder.reject(decoded.error().text());
        return;
    }
    CommandContext context{request->shell, request->window_label, request->caller,
                           request->document};
    send(command.body(context, *decoded), runtime, std::move(request), queue);
}

} // namespace

Dispatcher::Dispatcher(std::vector<Command> commands, StateLookup states, runtime::Runtime* runtime)
    : states_(std::move(states)), runtime_(runtime) {
    runtime::Runtime& pool = runtime_ ? *runtime_ : runtime::Runtime::global();
    for (auto& command : commands) {
        if (command.mode == RunMode::InOrder && !queues_.contains(command.queue))
            queues_.emplace(command.queue, runtime::SerialQueue::create(pool));
        commands_.emplace(command.name, std::move(command));
    }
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
    if (command.mode == RunMode::InPlace || command.mode == RunMode::InOrder) {
        // Here, where calls arrive one at a time: work in order takes its place in the queue now.
        run_command(command, states, runtime, std::move(owned),
                    command.mode == RunMode::InOrder ? queues_.at(command.queue).get() : nullptr);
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
