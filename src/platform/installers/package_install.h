// Installing a local Debian package through PackageKit: pkcon waits for the transaction, polkit
// asks the user where it must, and the outcome is pkcon's exit status.
#pragma once

#include "common/result.h"
#include "platform/process/exit_status.h"

#include <string>
#include <vector>

namespace tovik::platform {

// pkcon's arguments for the package at `path`. PackageKit counts a local file as untrusted
// whatever it holds, since no repository vouches for it; our own signature check is what let
// it get this far.
std::vector<std::string> pkcon_install_args(const std::string& path);

// Runs pkcon with our standard streams and waits for it. A start failure is the system's text.
Result<process::ExitStatus> install_local_package(const std::string& path);

// An exit code as a shell reports it: the code itself, or 128 plus the signal that ended it.
std::int64_t shell_exit_code(const process::ExitStatus& status);

} // namespace tovik::platform
