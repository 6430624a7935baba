// Running one of our own programs with administrator rights, through polkit's pkexec.
//
// pkexec writes the command line it runs to the system log and shows it in its authentication
// dialog, so whatever is secret travels on the program's standard input, never in its arguments.
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <vector>

namespace tovik::elevation {

struct ElevatedRun {
    // The absolute path of the program pkexec runs; its polkit action names the same path.
    std::string program;
    // The program's standard input, then end of file (at most process::max_stdin_data bytes).
    std::string input;
    // pkexec's environment when given (it replaces ours); pkexec itself clears it for the program.
    std::optional<std::vector<std::string>> environment;
};

// Starts pkexec on `run.program`, with no arguments of its own, and waits until it has ended. Its
// exit status is not examined: a refused prompt and a failing program look alike to the caller.
// Fails only when pkexec cannot be started, with the system's error text.
Result<void> run_elevated(const ElevatedRun& run);

} // namespace tovik::elevation
