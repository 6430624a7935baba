#include "platform/elevation/elevated_run.h"

#include "platform/process/spawn.h"

namespace tovik::elevation {

Result<void> run_elevated(const ElevatedRun& run) {
    process::SpawnOptions options;
    options.program = "pkexec";
    options.args = {run.program};
    options.environment = run.environment;
    options.stdin_mode = process::StdinMode::Data;
    options.stdin_data = run.input;
    // Like a program started without a console: what pkexec or the program print goes nowhere.
    options.output = process::OutputMode::Null;
    TRY_ASSIGN(process::ChildProcess child, process::spawn(options));
    TRY_VOID(child.wait());
    return Ok{};
}

} // namespace tovik::elevation
