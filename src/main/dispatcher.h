// The application's single entry for command calls: selects the command by its exact name,
// decodes its arguments in order, and runs its body in place, as a task, or on the blocking pool.
#pragma once

#include "main/command_args.h"
#include "window_shell/command_request.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::app {

enum class RunMode {
    InPlace,      // on the event-loop thread, answered before the dispatcher returns
    Task,         // on a worker of the async runtime
    BlockingTask, // on the runtime's blocking pool (network, credential store, installers)
};

struct CommandContext {
    shell::Shell* shell = nullptr; // null only in tests that run no window-bound body
    std::string window_label;
};

// A body's answer: a JSON value, or an error text. "Nothing" is JSON null.
using Body = std::function<Result<nlohmann::json>(CommandContext&, const DecodedArgs&)>;

struct Command {
    std::string_view name;
    std::vector<ArgSpec> args;
    RunMode mode = RunMode::InPlace;
    Body body;
};

class Dispatcher {
  public:
    // States come from the calling shell's registry unless `states` is given (tests).
    explicit Dispatcher(std::vector<Command> commands, StateLookup states = nullptr);
    // The shell's invoke handler: false when no command bears the name.
    bool invoke(shell::CommandRequest& request) const;
    bool has_command(std::string_view name) const { return commands_.contains(name); }

  private:
    std::map<std::string_view, Command, std::less<>> commands_;
    StateLookup states_;
};

// Runs one request of `command` now, on this thread: decode, body, answer.
void run_command(const Command& command, const StateLookup& states, shell::CommandRequest& request);

} // namespace tovik::app
