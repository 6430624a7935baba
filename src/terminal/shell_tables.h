// The shells a terminal page can offer, as {"shells": [{"id", "name", "path"}, ...]}; `name` is
// the key of the page's label for the entry.
#pragma once

#include "terminal/env_lookup.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

namespace tovik::terminal {

// The Windows table, from the environment and a test of whether a path exists: Windows
// PowerShell, PowerShell 7 (else 6), cmd (always), WSL and Git Bash, under SystemRoot (when set
// and valid Unicode) or C:\Windows.
nlohmann::json windows_shells(const EnvLookup& getenv,
                              const std::function<bool(std::string_view)>& exists);

// The table answered on Linux: the login shell ($SHELL, when it is an absolute path to an existing
// file), then bash, zsh, fish and pwsh as found on PATH, then /bin/sh, always and last, so the
// list is never empty. No file is listed twice: an entry that is the same file as sh or as an
// earlier entry (one reached through a link included) is left out.
nlohmann::json linux_shells(const EnvLookup& getenv);

} // namespace tovik::terminal
