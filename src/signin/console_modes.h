// The console sign-in switches: "--tovik-signin-state" and "--tovik-signout", answered before
// anything of the window shell starts.
#pragma once

#include "shared_signin/shared_signin.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tovik::signin {

enum class ConsoleMode { State, SignOut };

// The mode the command line asks for: an argument equal to a switch, anywhere; the state switch
// wins over the sign-out switch.
std::optional<ConsoleMode> console_mode(const std::vector<std::string>& args);

// Runs the mode on `signin` and gives the exit code (0, or 2 when signing out fails). The
// on/off switch of the shared sign-in plays no part.
int run_console_mode(ConsoleMode mode, const SharedSignin& signin, std::FILE* out, std::FILE* err);

} // namespace tovik::signin
