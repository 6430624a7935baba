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
    // What pkexec's environment is taken from, ours when absent; only pkexec_environment of it
    // reaches pkexec, which clears it again for the program.
    std::optional<std::vector<std::string>> environment;
};

// The entries of `from` ("KEY=VALUE") that pkexec needs to find its program, speak the user's
// language and reach the polkit agent: PATH, LANG, DISPLAY, XAUTHORITY and
// DBUS_SESSION_BUS_ADDRESS, each only when set (its first entry, as getenv reads it). pkexec
// checks the variables it keeps and refuses to run, without a word, over one it dislikes (a SHELL
// that /etc/shells does not list, say), so nothing else is handed on.
std::vector<std::string> pkexec_environment(const std::vector<std::string>& from);

// Starts pkexec on `run.program`, with no arguments of its own, and waits until it has ended. Its
// exit status is not examined: a refused prompt and a failing program look alike to the caller.
// Fails only when pkexec cannot be started, with the system's error text.
Result<void> run_elevated(const ElevatedRun& run);

} // namespace tovik::elevation
