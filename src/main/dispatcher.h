// The application's single entry for command calls: selects the command by its exact name,
// decodes its arguments in order, and runs its body in place or as a task, whose blocking work,
// if any, waits on the blocking pool.
#pragma once

#include "main/command_answer.h"
#include "main/command_args.h"
#include "window_shell/command_request.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::runtime {
class Runtime;
class SerialQueue;
} // namespace tovik::runtime

namespace tovik::app {

enum class RunMode {
    InPlace,      // on the event-loop thread, answered before the dispatcher returns unless
                  // the body hands on blocking work (Answer::after_blocking): its checks stay
                  // on this thread, in call order, and the answer comes from a worker
    Task,         // on a worker of the async runtime
    BlockingTask, // on a worker, like Task; the body hands the work that waits (network,
                  // credential store, installers) to the blocking pool with
                  // Answer::after_blocking, and the answer comes from a worker when it is done
    InOrder,      // like InPlace, but the work the body hands on waits on the command's queue
                  // (Command::queue) instead of the pool: after the work of every earlier call
                  // to a command of that queue, and ended, continuations included, before the
                  // next one's starts
};

struct CommandContext {
    shell::Shell* shell = nullptr; // null only in tests that run no window-bound body
    std::string window_label;
    std::optional<url::Url> caller; // the calling document's committed address
    std::uint64_t document = 0;     // and its number in the window
};

// A body's answer: a JSON value, or an error text ("nothing" is JSON null); or, in a
// BlockingTask, the blocking work that gives it. A body that returns Result<nlohmann::json> fits.
// The arguments are the body's: it may move them into the work it hands on.
using Body = std::function<Answer(CommandContext&, DecodedArgs&)>;

struct Command {
    std::string_view name;
    std::vector<ArgDescriptor> args;
    RunMode mode = RunMode::InPlace;
    Body body;
    // RunMode::InOrder only: the name of the queue; commands that name the same one share it.
    std::string_view queue = {};
};

class Dispatcher {
  public:
    // States come from the calling shell's registry unless `states` is given (tests); tasks run
    // on the process-wide runtime unless `runtime` is given (tests).
    explicit Dispatcher(std::vector<Command> commands, StateLookup states = nullptr,
                        runtime::Runtime* runtime = nullptr);
    // The shell's invoke handler: false when no command bears the name.
    bool invoke(shell::CommandRequest& request) const;
    bool has_command(std::string_view name) const { return commands_.contains(name); }

  private:
    std::map<std::string_view, Command, std::less<>> commands_;
    std::map<std::string_view, std::shared_ptr<runtime::SerialQueue>, std::less<>> queues_;
    StateLookup states_;
    runtime::Runtime* runtime_;
};

} // namespace tovik::app
