// How a session's shell is started: its terminal size, program, argument, directory and
// environment, chosen from the request and the environment.
#pragma once

#include "platform/pty/pty_size.h"
#include "terminal/env_lookup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::terminal {

// At least 2 rows and 10 columns; 30 rows and 100 columns when not given.
pty::PtySize spawn_size(std::optional<std::uint16_t> cols, std::optional<std::uint16_t> rows);
pty::PtySize resize_size(std::uint16_t cols, std::uint16_t rows);

// `requested` when given and not empty, unchanged; else $SHELL when it is an absolute path to an
// existing file; else "/bin/sh".
std::string choose_shell(const std::optional<std::string>& requested, const EnvLookup& env);

// By how the shell's text ends, case aside: "-NoLogo" for PowerShell, "/k" for cmd, else none.
std::vector<std::string> shell_arguments(std::string_view shell);

// `cwd` when it names an existing directory; else the first of USERPROFILE, HOME and the passwd
// entry's home that does; none means the application's own.
std::optional<std::string> choose_working_directory(const std::optional<std::string>& cwd,
                                                    const EnvLookup& env);

// `ours` ("KEY=VALUE" entries) as a map, with TERM, COLORTERM and TERM_PROGRAM set over it.
std::vector<std::string> session_environment(const char* const* ours);

} // namespace tovik::terminal
